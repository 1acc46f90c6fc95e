"""Recording.export against `localplayer export`: the same packets (times
and checksums, read back with ffprobe), the same figures, and each error
with its code."""

import shutil
import subprocess
from datetime import datetime, timedelta

import pytest

import localplayer
from test_picture import media  # noqa: F401 (skips without the media library)
from test_recording import SAMPLES


@pytest.fixture(scope="session")
def packets():
    """Each stream's packets as ffprobe reads them: time and checksum (stream
    by stream: how the streams interleave follows the audio encoder's
    thread)."""
    ffprobe = shutil.which("ffprobe")
    if ffprobe is None:
        pytest.skip("no ffprobe to read the files back")

    def read(path):
        done = subprocess.run(
            [ffprobe, "-v", "error", "-show_data_hash", "CRC32", "-show_entries",
             "packet=stream_index,pts,data_hash", "-of", "csv=p=0", str(path)],
            capture_output=True, check=True, timeout=120)
        streams = {}
        for line in done.stdout.decode().splitlines():
            stream, rest = line.split(",", 1)
            streams.setdefault(stream, []).append(rest)
        return streams

    return read


# (extension, the command line's arguments, export()'s)
CASES = [
    (".mp4", [], {}),
    (".mkv", [], {}),
    (".mkv", ["--no-audio"], {"audio": False}),
    (".mp4", ["--close-gaps"], {"close_gaps": True}),
    (".mp4", ["--from", "10", "--to", "30"], {"start": 10, "end": "30"}),
    (".mkv", ["--from", "10.5", "-f", "mkv"],
     {"start": timedelta(seconds=10.5), "container": "mkv"}),
]


@pytest.mark.parametrize("name", SAMPLES)
@pytest.mark.parametrize("extension,arguments,options", CASES)
def test_an_export_is_the_command_lines(samples, tool, packets, tmp_path, name, extension,
                                        arguments, options):
    cli = tmp_path / f"cli{extension}"
    lib = tmp_path / f"lib{extension}"
    said = tool("export", samples / name, "-o", cli, "-y", "-q", "--json", *arguments)
    with localplayer.Recording(samples / name) as recording:
        written = recording.export(lib, **options)
    assert packets(lib) == packets(cli)
    assert written.path == str(lib)
    assert written.frames == said["frames"]
    assert written.bytes == lib.stat().st_size
    assert written.video_codec == said["video"]["codec"]
    assert (written.width, written.height) == (said["video"]["width"], said["video"]["height"])
    assert written.audio_codec == (said["audio"]["codec"] if said.get("audio") else None)
    assert written.duration == timedelta(seconds=said["duration"])
    assert written.first == datetime.fromisoformat(said["range"]["from"]["iso"])
    assert written.last == datetime.fromisoformat(said["range"]["to"]["iso"])


def test_progress_counts_up_and_a_true_answer_cancels(samples, tmp_path):
    seen = []
    with localplayer.Recording(samples / "sample.qrd") as recording:
        recording.export(tmp_path / "whole.mkv", progress=lambda *counts: seen.append(counts))
        assert seen and all(0 <= written <= max(planned, 1) for written, planned in seen)
        with pytest.raises(localplayer.LocalPlayerError) as cancelled:
            recording.export(tmp_path / "cancelled.mkv", progress=lambda w, planned: planned > 0)
    assert cancelled.value.code == localplayer.LP_ERR_CANCELLED
    assert sorted(p.name for p in tmp_path.iterdir()) == ["whole.mkv"]


def test_an_exception_in_progress_cancels_and_goes_on(samples, tmp_path):
    def fail(_written, _planned):
        raise KeyError("stop")

    with localplayer.Recording(samples / "sample.qrd") as recording:
        with pytest.raises(KeyError):
            recording.export(tmp_path / "out.mp4", progress=fail)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("output,options,code", [
    ("out.avi", {}, localplayer.LP_ERR_INVALID_ARG),
    ("out.mp4", {"start": "30", "end": "20"}, localplayer.LP_ERR_INVALID_ARG),
    ("out.mp4", {"start": "2030-01-01 00:00:00"}, localplayer.LP_ERR_OUT_OF_RANGE),
    ("out.mp4", {"start": 74.99}, localplayer.LP_ERR_OUT_OF_RANGE),
    ("no-such-folder/out.mkv", {}, localplayer.LP_ERR_WRITE_FAILED),
])
def test_each_error_has_its_code(samples, tmp_path, output, options, code):
    with localplayer.Recording(samples / "sample.qrd") as recording:
        with pytest.raises(localplayer.LocalPlayerError) as failed:
            recording.export(tmp_path / output, **options)
    assert failed.value.code == code
    assert list(tmp_path.iterdir()) == []


def test_an_unknown_container_is_a_value_error(samples, tmp_path):
    with localplayer.Recording(samples / "sample.qrd") as recording:
        with pytest.raises(ValueError):
            recording.export(tmp_path / "out.mp4", container="avi")
