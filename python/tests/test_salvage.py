"""Recording(path, salvage=True) on copies of the samples whose description
is damaged: every record comes back, as `localplayer frames --salvage` and
`check --salvage` give them."""

import random

import pytest

import localplayer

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
