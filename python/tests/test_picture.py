"""Pictures and snapshots against the command line's own: the same frame,
the same file, and each error as it is."""

import sys
from datetime import timedelta

import pytest

import localplayer
import localplayer._library
from test_recording import SAMPLES, read_bmp



@pytest.fixture(autouse=True)
def media():
    try:
        localplayer._library.media()
    except OSError as error:
        pytest.skip(f"no media library (a build without FFmpeg's libraries): {error}")


# The start, a time between frames, a time past the samples' gap.
TIMES = ["0", "2.5", "1:00.5"]


def cli_snapshot(tool, recording, at, path):
    tool("snapshot", recording, "--at", at, "-o", path, "-y", "-q", binary=True)
    return path.read_bytes()


@pytest.mark.parametrize("name", SAMPLES)
@pytest.mark.parametrize("at", TIMES)
@pytest.mark.parametrize("extension", [".png", ".bmp"])
def test_a_snapshot_is_the_command_lines(samples, tool, tmp_path, name, at, extension):
    expected = cli_snapshot(tool, samples / name, at, tmp_path / f"cli{extension}")
    with localplayer.Recording(samples / name) as recording:
        shown = recording.snapshot(at, tmp_path / f"lib{extension.upper()}")
        assert shown >= recording.start
    assert (tmp_path / f"lib{extension.upper()}").read_bytes() == expected


@pytest.mark.parametrize("name", SAMPLES)
def test_a_picture_is_the_command_lines_pixels(samples, tool, tmp_path, name, monkeypatch):
    cli_snapshot(tool, samples / name, "2.5", tmp_path / "cli.bmp")
    width, height, pixels = read_bmp(tmp_path / "cli.bmp")
    # Without NumPy: the bytes and their shape.
    monkeypatch.setitem(sys.modules, "numpy", None)
    with localplayer.Recording(samples / name) as recording:
        picture = recording.picture("2.5")
    assert isinstance(picture, localplayer.Picture)
    assert picture.shape == (height, width, 3)
    assert picture.data == pixels


def test_a_picture_is_a_numpy_array_where_numpy_is_installed(samples, tool, tmp_path):
    numpy = pytest.importorskip("numpy")
    cli_snapshot(tool, samples / "sample.qrd", "1:00.5", tmp_path / "cli.bmp")
    width, height, pixels = read_bmp(tmp_path / "cli.bmp")
    with localplayer.Recording(samples / "sample.qrd") as recording:
        picture = recording.picture("1:00.5")
    assert picture.dtype == numpy.uint8
    assert picture.shape == (height, width, 3)
    assert picture.tobytes() == pixels


def test_seconds_datetimes_and_texts_name_the_same_frame(samples, tmp_path):
    with localplayer.Recording(samples / "sample.qrd") as recording:
        first = recording.snapshot(0, tmp_path / "first.bmp")
        by_text = recording.snapshot("60.5", tmp_path / "text.bmp")
        assert recording.snapshot(60.5, tmp_path / "seconds.bmp") == by_text
        assert recording.snapshot(first + timedelta(seconds=60.5),
                                  tmp_path / "datetime.bmp") == by_text
    assert by_text - first >= timedelta(seconds=60.5)
    data = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    assert data["text.bmp"] == data["seconds.bmp"] == data["datetime.bmp"] != data["first.bmp"]


def test_errors_raise_and_leave_no_file(samples, tmp_path):
    with localplayer.Recording(samples / "sample.qrd") as recording:
        with pytest.raises(localplayer.LocalPlayerError, match="no picture at or after") as error:
            recording.snapshot(10 * 3600, tmp_path / "late.png")
        assert error.value.code == localplayer.LP_ERR_NO_PICTURE
        with pytest.raises(localplayer.LocalPlayerError) as error:
            recording.picture("10:00:00")
        assert error.value.code == localplayer.LP_ERR_NO_PICTURE
        for name in ["picture.jpg", "picture", "picture.png.txt"]:
            with pytest.raises(ValueError, match="name the picture .png or .bmp"):
                recording.snapshot(0, tmp_path / name)
        with pytest.raises(ValueError, match="not a time"):
            recording.picture("soon")
        with pytest.raises(localplayer.LocalPlayerError) as error:
            recording.snapshot(0, tmp_path / "no-such-folder" / "picture.png")
        assert error.value.code == localplayer.LP_ERR_WRITE_FAILED
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("name", SAMPLES)
def test_the_video_names_codec_width_and_height_as_info_does(samples, tool, name):
    expected = tool("info", "--json", samples / name)["video"]
    with localplayer.Recording(samples / name) as recording:
        video = recording.video
    assert (video.codec, video.width, video.height) == (
        expected["codec"], expected["width"], expected["height"])
