"""Recording.check() against `localplayer check --json` on the samples and on
damaged copies of them."""

import time

import pytest

import localplayer
from record_layout import read_header, write_header

SAMPLES = ["sample.qrd", "sample.kt7", "sample-h265.qrd"]


@pytest.fixture
def utc(monkeypatch):
    """The texts name local times: read them in UTC, as the tool's --utc does."""
    monkeypatch.setenv("TZ", "UTC")
    time.tzset()
    yield
    monkeypatch.undo()
    time.tzset()


def damaged_copies(source, folder):
    data = source.read_bytes()
    cut = folder / ("cut" + source.suffix)
    cut.write_bytes(data[: len(data) // 2 + 7])
    # A time that steps back: the first record set far ahead of the rest.
    with localplayer.Recording(source) as recording:
        check = recording.check()
    stepped = bytearray(data)
    offset = check.first_key_offset
    header = read_header(stepped, offset)
    write_header(stepped, offset, header._replace(time_sec=2**31 - 1))
    back = folder / ("back" + source.suffix)
    back.write_bytes(bytes(stepped))
    return [cut, back]


def expect_same(path, tool):
    with localplayer.Recording(path) as recording:
        check = recording.check()
    cli = tool("check", "--json", path, exit_codes=(0, 1))
    assert check.sound == cli["sound"]
    assert check.damage == cli["damage"]
    assert check.notes == cli["notes"]
    assert check.bytes == cli["bytes"]
    assert check.frames == cli["frames"]
    assert check.key_frames == cli["keyFrames"]
    assert (check.video_bytes, check.audio_bytes) == (cli["videoBytes"], cli["audioBytes"])
    assert check.records_end == cli["recordsEnd"]
    assert check.cut_off == cli["cutOff"]
    assert check.first_key_offset == cli["firstKeyFrame"]["offset"]
    assert int(check.first.timestamp()) == cli["span"]["first"]["unix"]
    assert check.backward_jumps == len(cli["backwardJumps"])
    assert check.forward_leaps == len(cli["forwardLeaps"])
    assert check.outside_sections == cli["outsideSections"]
    return check


@pytest.mark.parametrize("name", SAMPLES)
def test_a_check_is_the_tools(samples, tool, utc, name):
    check = expect_same(samples / name, tool)
    assert check.sound and not check.damage and not check.cut_off


@pytest.mark.parametrize("name", SAMPLES)
def test_damaged_copies_are_checked_as_the_tool_checks_them(samples, tool, utc, tmp_path, name):
    cut, back = damaged_copies(samples / name, tmp_path)
    check = expect_same(cut, tool)
    assert not check.sound and check.cut_off and check.damage[0].startswith("cut off at byte")
    check = expect_same(back, tool)
    assert not check.sound and check.backward_jumps >= 1


def test_a_file_that_is_no_recording_cannot_be_checked(tmp_path):
    path = tmp_path / "renamed.kt7"
    path.write_bytes(b"IQRD" + bytes(200))
    with pytest.raises(localplayer.LocalPlayerError):
        localplayer.Recording(path).check()
