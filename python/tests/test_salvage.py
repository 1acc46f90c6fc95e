"""Recording(path, salvage=True) on copies of the samples whose description
is damaged: every record comes back, as `localplayer frames --salvage` and
`check --salvage` give them."""

import random

import pytest

import localplayer
import localplayer._library
from test_export import packets  # noqa: F401 (ffprobe's packets of a file)
from test_recording import read_bmp

HEADER_BYTES = 24  # of a frame record


def damaged(samples, folder, name, offset, count):
    data = bytearray((samples / name).read_bytes())
    noise = random.Random(7)
    data[offset:offset + count] = bytes(noise.randrange(256) for _ in range(count))
    path = folder / name
    path.write_bytes(bytes(data))
    return path


# A ".kt7" whose header text is overwritten, a ".qrd" whose chunks are.
CASES = [("sample.kt7", 16, 45), ("sample.qrd", 0, 200)]


@pytest.mark.parametrize("name,offset,count", CASES)
def test_salvage_gives_every_record_of_the_intact_copy(samples, tmp_path, name, offset, count):
    path = damaged(samples, tmp_path, name, offset, count)
    with localplayer.Recording(samples / name) as intact:
        expected = [(f.time, f.key_frame, f.video, f.audio, f.video_params[:2]) for f in intact]
    with localplayer.Recording(path, salvage=True) as recording:
        got = [(f.time, f.key_frame, f.video, f.audio, f.video_params[:2]) for f in recording]
        assert recording.sections == []
        assert recording.start == expected[0][0]
        assert recording.end == expected[-1][0]
    assert len(got) == len(expected) == 1500
    assert got == expected


@pytest.mark.parametrize("name,offset,count", CASES)
def test_salvage_check_agrees_with_the_tool(samples, tmp_path, tool, name, offset, count):
    path = damaged(samples, tmp_path, name, offset, count)
    with localplayer.Recording(path, salvage=True) as recording:
        check = recording.check()
    report = tool("check", "--salvage", "--json", path, exit_codes=(1,))
    assert not check.sound
    assert check.frames == report["frames"] == 1500
    assert check.damage == report["damage"]
    assert report["damagedSpans"][0]["kind"] == "description unreadable"


def test_salvage_seek_starts_at_the_first_frame_at_or_after_the_time(samples, tmp_path):
    path = damaged(samples, tmp_path, "sample.qrd", 0, 200)
    with localplayer.Recording(path, salvage=True) as recording:
        recording.seek(10.02)
        first = next(iter(recording))
        assert (first.time - recording.start).total_seconds() == pytest.approx(10.04)
        assert first.number == 252
        again = next(iter(recording))
        assert again.number == 1


def test_a_recording_without_any_sound_record_fails(tmp_path):
    path = tmp_path / "noise.qrd"
    path.write_bytes(random.Random(3).randbytes(100000))
    with pytest.raises(localplayer.LocalPlayerError):
        localplayer.Recording(path, salvage=True)
    with pytest.raises(localplayer.LocalPlayerError):
        localplayer.Recording(path)


def _media_or_skip():
    try:
        localplayer._library.media()
    except OSError as error:
        pytest.skip(f"no media library (a build without FFmpeg's libraries): {error}")


@pytest.mark.parametrize("name,offset,count", CASES)
@pytest.mark.parametrize("at", ["0", "2.5", "1:00.5"])
def test_a_salvaged_picture_is_snapshot_salvage_ats(samples, tmp_path, tool, name, offset, count,
                                                    at):
    _media_or_skip()
    path = damaged(samples, tmp_path, name, offset, count)
    tool("snapshot", "--salvage", path, "--at", at, "-o", tmp_path / "cli.bmp", "-y", "-q",
         binary=True)
    tool("snapshot", "--salvage", path, "--at", at, "-o", tmp_path / "cli.png", "-y", "-q",
         binary=True)
    width, height, pixels = read_bmp(tmp_path / "cli.bmp")
    with localplayer.Recording(path, salvage=True) as recording:
        shown = recording.snapshot(at, tmp_path / "lib.png")
        picture = recording.picture(at)
        assert shown >= recording.start
    assert (tmp_path / "lib.png").read_bytes() == (tmp_path / "cli.png").read_bytes()
    data = picture.tobytes() if hasattr(picture, "tobytes") else picture.data
    assert picture.shape == (height, width, 3)
    assert data == pixels


def test_a_salvaged_picture_past_the_last_frame_raises_and_leaves_no_file(samples, tmp_path):
    _media_or_skip()
    path = damaged(samples, tmp_path, "sample.qrd", 0, 200)
    with localplayer.Recording(path, salvage=True) as recording:
        with pytest.raises(localplayer.LocalPlayerError) as late:
            recording.snapshot("10:00:00", tmp_path / "late.png")
    assert late.value.code == localplayer.LP_ERR_NO_PICTURE
    assert not (tmp_path / "late.png").exists()


@pytest.mark.parametrize("name,offset,count", CASES)
@pytest.mark.parametrize("extension,arguments,options",
                         [(".mkv", [], {}), (".mp4", ["--from", "10", "--to", "30"],
                                             {"start": 10, "end": "30"})])
def test_a_salvaged_export_is_export_salvages(samples, tmp_path, tool, packets, name, offset,
                                              count, extension, arguments, options):
    _media_or_skip()
    path = damaged(samples, tmp_path, name, offset, count)
    cli = tmp_path / f"cli{extension}"
    said = tool("export", "--salvage", path, "-o", cli, "-y", "-q", "--json", *arguments)
    with localplayer.Recording(path, salvage=True) as recording:
        written = recording.export(tmp_path / f"lib{extension}", **options)
    assert packets(tmp_path / f"lib{extension}") == packets(cli)
    assert written.frames == said["frames"]
    with pytest.raises(localplayer.LocalPlayerError):
        localplayer.Recording(path)
