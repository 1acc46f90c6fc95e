import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time
from datetime import datetime, timezone
from pathlib import Path

import pytest

import localplayer

SAMPLES = ["sample.qrd", "sample.kt7", "sample-h265.qrd"]


def unix(moment):
    return int(moment.timestamp())


@pytest.mark.parametrize("name", SAMPLES)
def test_description_is_the_files(samples, tool, name):
    if not (samples / name).exists():
        pytest.skip(f"no {name}")
    expected = tool("info", "--json", samples / name)
    with localplayer.Recording(samples / name) as recording:
        assert recording.start == datetime.fromtimestamp(expected["start"]["unix"], timezone.utc)
        assert unix(recording.end) == expected["end"]["unix"]
        assert [(s.number, unix(s.start), unix(s.end)) for s in recording.sections] == [
            (s["number"], s["start"]["unix"], s["end"]["unix"]) for s in expected["sections"]
        ]
        video = expected["video"]
        assert recording.video == localplayer.Video(video["videoFormat"], video["encoderType"])
        audio = expected["audio"]
        if audio is None or not audio["described"]:
            assert recording.audio is None
        else:
            assert recording.audio == localplayer.Audio(
                audio["audioParam1"], audio["audioParam2"], audio["audioParam3"],
                audio["audioParam4"])


def listing(frames):
    return [(unix(f.time), f.time.microsecond // 1000, f.key_frame, len(f.video), len(f.audio),
             f.section, f.video_params) for f in frames]


def tool_listing(records):
    return [(r["timeSec"], r["timeMs"], r["keyFrame"], r["videoLength"], r["audioLength"],
             r["sectionNo"], (r["videoParam1"], r["videoParam2"], r["videoParam3"]))
            for r in records if "frame" in r]


@pytest.mark.parametrize("name", SAMPLES)
def test_frames_are_the_files_records_with_their_payloads(samples, tool, tmp_path, name):
    if not (samples / name).exists():
        pytest.skip(f"no {name}")
    with localplayer.Recording(samples / name) as recording:
        frames = list(recording)
    assert listing(frames) == tool_listing(tool("frames", "--json", samples / name,
                                                json_lines=True))
    tool("extract", samples / name, "--video", tmp_path / "video", "--audio", tmp_path / "audio",
         binary=True)
    assert b"".join(f.video for f in frames) == (tmp_path / "video").read_bytes()
    assert b"".join(f.audio for f in frames) == (tmp_path / "audio").read_bytes()


def test_iterating_again_starts_over(samples):
    with localplayer.Recording(samples / "sample.qrd") as recording:
        first = [f.time for f, _ in zip(recording, range(10))]
        again = [f.time for f, _ in zip(recording, range(10))]
    assert first == again and first[0] == recording.start


def test_seek_moves_to_a_key_frame_before_and_during_iteration(samples, tool):
    path = samples / "sample.qrd"
    with localplayer.Recording(path) as recording:
        recording.seek(20)
        frames = list(recording)
        assert listing(frames) == tool_listing(tool("frames", "--json", "--from", 20, path,
                                                    json_lines=True))

        seen = []
        for frame in recording:
            seen.append(frame)
            if len(seen) == 3:
                recording.seek(30)
            if len(seen) == 4:
                break
        assert [unix(f.time) - unix(recording.start) for f in seen] == [0, 0, 0, 30]
        assert seen[3].key_frame

        with pytest.raises(localplayer.LocalPlayerError) as raised:
            recording.seek(100000)
        assert raised.value.code == localplayer.LP_FAILED


def worker_threads():
    return len(os.listdir("/proc/self/task"))


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="counts threads in /proc")
def test_an_abandoned_iteration_stops_the_worker_thread(samples):
    before = worker_threads()
    recording = localplayer.Recording(samples / "sample.qrd", queue_size=2)
    for index, frame in enumerate(recording):
        if index == 0:
            assert worker_threads() == before + 1
        if index == 100:
            break
    # The loop's generator is gone, and with it the player that played.
    assert worker_threads() == before
    assert len(list(recording)) > 100
    recording.close()
    assert worker_threads() == before


def test_the_queue_stays_bounded(samples):
    with localplayer.Recording(samples / "sample.qrd", queue_size=3) as recording:
        iteration = iter(recording)
        for index, _ in enumerate(iteration):
            if index < 30:
                time.sleep(0.002)  # a slow reader: the worker thread waits
        assert index > 30
    # Only the recording's own frames went through, at most three at a time.
    assert recording._queue_peaks and max(recording._queue_peaks) <= 3


@pytest.mark.parametrize("name, content, code", [
    ("missing.qrd", None, localplayer.LP_ERR_OPEN_FAILED),
    ("garbage.qrd", b"no chunked recording", localplayer.LP_ERR_OPEN_FAILED),
    ("garbage.kt7", b"no indexed recording", localplayer.LP_ERR_OPEN_FAILED),
    ("clip.mp4", b"not a recording", localplayer.LP_ERR_UNSUPPORTED_FILE),
])
def test_a_bad_file_raises_with_its_code(tmp_path, name, content, code):
    path = tmp_path / name
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(localplayer.LocalPlayerError) as raised:
        localplayer.Recording(path)
    assert raised.value.code == code
    assert str(path) in str(raised.value) and f"({code})" in str(raised.value)


@pytest.mark.parametrize("name, make, cause", [
    ("missing.qrd", lambda path: None, "no such file"),
    ("folder.qrd", lambda path: path.mkdir(), "it is a directory"),
    ("empty.kt7", lambda path: path.write_bytes(b""), "the file is empty"),
    ("locked.qrd", lambda path: (path.write_bytes(b"x"), path.chmod(0)), "permission denied"),
])
def test_a_file_that_cannot_be_read_raises_with_the_systems_cause(tmp_path, name, make, cause):
    if cause == "permission denied" and hasattr(os, "geteuid") and os.geteuid() == 0:
        pytest.skip("root reads every file")
    path = tmp_path / name
    make(path)
    with pytest.raises(localplayer.LocalPlayerError,
                       match=f"cannot open {re.escape(str(path))}: {cause} "):
        localplayer.Recording(path)


def test_a_closed_recording_is_released(samples):
    recording = localplayer.Recording(samples / "sample.kt7")
    with recording:
        iteration = iter(recording)
        next(iteration)
        recording.close()  # also in the middle of an iteration
        with pytest.raises(ValueError, match="closed during the iteration"):
            list(iteration)
    recording.close()
    with pytest.raises(ValueError):
        list(recording)
    with pytest.raises(ValueError):
        recording.seek(0)


def read_bmp(path):
    """Width, height and the rows top-down as RGB bytes, of a 24- or 32-bit BMP."""
    data = path.read_bytes()
    assert data[:2] == b"BM"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits in (24, 32)
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for row in range(abs(height)):
        start = offset + stride * (abs(height) - 1 - row if height > 0 else row)
        line = data[start:start + width * step]
        rgb = bytearray()
        for x in range(0, len(line), step):
            rgb += bytes((line[x + 2], line[x + 1], line[x]))
        rows.append(bytes(rgb))
    return width, abs(height), b"".join(rows)


def psnr(a, b):
    error = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
    return float("inf") if error == 0 else 10 * math.log10(255 ** 2 / error)


def test_a_snapshot_is_the_picture_ffmpeg_decodes(samples, tool, tmp_path):
    # The build's decoder library: "ffmpeg" decodes, "standin" has no picture.
    decoder = os.environ.get("LOCALPLAYER_DECODER")
    snapshot = tmp_path / "frame.bmp"
    with localplayer.Recording(samples / "sample.qrd") as recording:
        try:
            recording.snapshot(20, snapshot)
        except localplayer.LocalPlayerError as error:
            assert decoder != "ffmpeg", error
            assert error.code == localplayer.LP_FAILED
            assert not snapshot.exists()
            return
    assert decoder != "standin"
    if shutil.which("ffmpeg") is None:
        pytest.skip("no ffmpeg to decode the frame with")
    width, height, pixels = read_bmp(snapshot)
    video = tool("extract", samples / "sample.qrd", "--from", 20, "--video", "-", binary=True)
    decoded = subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "h264", "-i", "-", "-frames:v", "1", "-s",
         f"{width}x{height}", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
        input=video, capture_output=True, check=True, timeout=120).stdout
    assert len(decoded) == len(pixels)
    assert psnr(pixels, decoded) > 30


def test_the_library_is_found_by_the_variable_alone_or_in_the_checkout(monkeypatch, tmp_path):
    from localplayer import _library

    monkeypatch.setenv(_library.ENVIRONMENT_VARIABLE, str(tmp_path / "libLocalPlayer.so"))
    assert list(_library.candidates()) == [str(tmp_path / "libLocalPlayer.so")]
    monkeypatch.delenv(_library.ENVIRONMENT_VARIABLE)
    checkout_build = Path(_library.__file__).resolve().parents[2] / "build" / "lib"
    found = list(_library.candidates())
    for name in _library._NAMES:
        if (checkout_build / name).exists():
            assert str(checkout_build / name) in found
    assert found[-len(_library._NAMES):] == list(_library._NAMES)
