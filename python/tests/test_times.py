"""The times that seek(), picture() and snapshot() take, against the command
line: every form lands on the frame that `localplayer frames` and `snapshot
--at` give for the same moment; tz= reads local times in its zone and gives
the frames' times there."""

import ctypes
import subprocess
import time
from datetime import datetime, timedelta, timezone

import pytest

import localplayer
import localplayer._library
from localplayer import _times

UTC = timezone.utc
BERLIN = "Europe/Berlin"  # UTC+01:00 in January
NEW_YORK = timezone(timedelta(hours=-5))

# (time, tz): each names 08:00:20.500 UTC, 20.5 s after sample.qrd's first
# frame, between the frames at 20.480 and 20.520.
SAME_MOMENT = [
    (20.5, None),
    ("20.5", None),
    ("0:20.5", None),
    ("20500ms", BERLIN),
    (timedelta(seconds=20.5), BERLIN),
    (datetime(2024, 1, 15, 8, 0, 20, 500000, tzinfo=UTC), None),
    (datetime(2024, 1, 15, 8, 0, 20, 500000), None),  # the machine's zone, UTC here
    (datetime(2024, 1, 15, 8, 0, 20, 500000), "UTC"),
    (datetime(2024, 1, 15, 9, 0, 20, 500000), BERLIN),
    (datetime(2024, 1, 15, 3, 0, 20, 500000), NEW_YORK),
    ("2024-01-15 09:00:20.5", BERLIN),
    ("2024-01-15T03:00:20.500", NEW_YORK),
    ("@09:00:20.5", BERLIN),
    ("2024-01-15T08:00:20.5Z", BERLIN),
    ("2024-01-15T09:00:20.5+01:00", "Asia/Tokyo"),
]

# Seconds from the first frame, in each form, and the frame they land on.
ROUNDING = [
    (20.48, 20.48),
    ("20.48", 20.48),
    (20.4801, 20.52),  # up to 20.481: after the frame at 20.480
    ("20.4801", 20.52),
    (timedelta(microseconds=20480001), 20.52),
    (0, 0.0),
    (-3, 0.0),  # before the first frame: the first
]


@pytest.fixture(scope="module")
def listed(samples, tool):
    """sample.qrd's frames as `localplayer frames` lists them."""
    return tool("frames", "--json", samples / "sample.qrd", json_lines=True)[:-1]


def first_at_or_after(listed, unix_ms):
    return next(f for f in listed if f["timeSec"] * 1000 + f["timeMs"] >= unix_ms)


def unix_ms(moment):
    return round(moment.timestamp() * 1000)


@pytest.fixture
def machine_zone(monkeypatch):
    """Sets the machine's local zone (TZ) for the test, for the library too."""

    def use(name):
        monkeypatch.setenv("TZ", name)
        time.tzset()

    yield use
    monkeypatch.undo()
    time.tzset()


@pytest.mark.parametrize("at, tz", SAME_MOMENT)
def test_every_form_lands_on_the_command_lines_frame(samples, tool, listed, machine_zone, tmp_path,
                                                     at, tz):
    machine_zone("UTC")  # what the tool's --utc reads "20.5" in
    expected = first_at_or_after(listed, 1705305620500)
    with localplayer.Recording(samples / "sample.qrd", tz=tz) as recording:
        recording.seek(at)
        frame = next(iter(recording))
        shown = recording.snapshot(at, tmp_path / "lib.png")
    assert (frame.number, frame.offset) == (expected["frame"], expected["offset"])
    assert unix_ms(frame.time) == unix_ms(shown) == 1705305620520
    tool("snapshot", samples / "sample.qrd", "--at", "20.5", "-o", tmp_path / "cli.png", "-y", "-q",
         binary=True)
    assert (tmp_path / "lib.png").read_bytes() == (tmp_path / "cli.png").read_bytes()


@pytest.mark.parametrize("at, lands", ROUNDING)
def test_seconds_round_up_to_the_millisecond_as_the_command_line_does(samples, listed, at, lands):
    with localplayer.Recording(samples / "sample.qrd") as recording:
        first = unix_ms(recording.start)
        recording.seek(at)
        frame = next(iter(recording))
    expected = first_at_or_after(listed, first + round(lands * 1000))
    assert (frame.number, unix_ms(frame.time)) == (
        expected["frame"], expected["timeSec"] * 1000 + expected["timeMs"])


def parse_time(text, start_ms):
    ms = ctypes.c_int64()
    code = localplayer._library.library().lp_parse_time(text.encode(), start_ms, ctypes.byref(ms))
    return ms.value if code == localplayer.LP_OK else None


# Texts whose meaning depends on the zone, and some whose meaning does not.
ZONED_TEXTS = [
    "2024-01-15 09:00:20",
    "2024-01-15T09:00:20.25",
    "2024-07-15 09:00:20",  # summer time
    "@09:00:20.5",
    "@07:59:59",  # before the first frame: on the next day
    "@00:00:00",
    "2024-03-31 02:30:00",  # skipped by Berlin's clock change
    "2024-01-15T08:00:20Z",
    "2024-01-15T08:00:20-0330",
    "90",
    "1:30.5",
    "2m",
]


@pytest.mark.parametrize("zone", ["UTC", BERLIN, "America/New_York", "Asia/Kolkata"])
def test_a_zone_reads_texts_as_the_machines_local_zone_would(machine_zone, zone):
    start = 1705305600000  # 2024-01-15 08:00:00 UTC
    machine_zone(zone)
    expected = [parse_time(text, start) for text in ZONED_TEXTS]
    machine_zone("Pacific/Chatham")  # far from every zone above
    read = []
    for text in ZONED_TEXTS:
        try:
            read.append(_times.unix_ms(text, lambda: start, _times.zone(zone)))
        except ValueError:
            read.append(None)
    assert read == expected
    assert expected[6] is None if zone == BERLIN else expected[6] is not None


@pytest.mark.parametrize("name", ["sample.qrd", "sample.kt7"])
def test_times_are_given_in_the_recordings_zone(samples, tool, machine_zone, name):
    machine_zone("America/New_York")
    path = samples / name
    described = tool("info", "--json", path)  # read in UTC
    with localplayer.Recording(path, tz=BERLIN) as berlin, localplayer.Recording(path) as local, \
            localplayer.Recording(path, tz="UTC") as utc:
        # The header keeps the recorder's local time: read in each zone.
        assert berlin.start.isoformat() == "2024-01-15T08:00:00+01:00"
        assert local.start.isoformat() == "2024-01-15T08:00:00-05:00"
        assert (unix_ms(utc.start), unix_ms(utc.end)) == (
            described["start"]["unix"] * 1000, described["end"]["unix"] * 1000)
        # The sections and frames keep Unix times: shown in each zone.
        assert berlin.sections[1].start == local.sections[1].start
        assert berlin.sections[1].start.isoformat() == "2024-01-15T09:00:20+01:00"
        frame = next(iter(berlin))
        assert frame.time.isoformat() == "2024-01-15T09:00:00+01:00"
        assert next(iter(local)).time.isoformat() == "2024-01-15T03:00:00-05:00"
        # A frame's time, written without its zone, names that frame again.
        berlin.seek(datetime(2024, 1, 15, 9, 0, 30, 40000))
        frame = next(iter(berlin))
        assert unix_ms(frame.time) == 1705305630040
        berlin.seek(frame.time.replace(tzinfo=None))
        assert next(iter(berlin)).number == frame.number
        assert berlin.check().first.utcoffset() == timedelta(hours=1)


def test_a_frame_shows_itself_in_one_short_line(samples, listed):
    expected = first_at_or_after(listed, 1705305620000)
    with localplayer.Recording(samples / "sample.qrd", tz="UTC") as recording:
        recording.seek(20)
        frame = next(iter(recording))
        numbers = [f.number for f, _ in zip(recording, range(3))]
    assert repr(frame) == (f"<Frame {expected['frame']} 2024-01-15 08:00:20.000+00:00 video+audio "
                           f"key {expected['videoLength']}+{expected['audioLength']} bytes>")
    assert numbers == [1, 2, 3]
    assert localplayer.Frame(frame.time, 1, False, b"", b"\0\0", (0, 0, 0)).kind == "audio"


@pytest.mark.parametrize("name", ["sample.kt7", "sample-h265.qrd"])
def test_frames_carry_the_command_lines_numbers_after_a_seek_in_an_iteration(samples, tool, name):
    listed = tool("frames", "--json", samples / name, json_lines=True)[:-1]
    seen = []
    with localplayer.Recording(samples / name) as recording:
        first = unix_ms(recording.start)
        for frame in recording:
            seen.append(frame)
            if len(seen) == 2:
                recording.seek("30.5")
            if len(seen) == 3:
                break
    expected = [listed[0], listed[1], first_at_or_after(listed, first + 30500)]
    assert [(f.number, f.offset, unix_ms(f.time)) for f in seen] == [
        (e["frame"], e["offset"], e["timeSec"] * 1000 + e["timeMs"]) for e in expected]


@pytest.mark.parametrize("at, error, match", [
    ("soon", ValueError, "not a time"),
    ("20.5\0", ValueError, "embedded null byte"),
    (object(), TypeError, "a time is seconds"),
    (True, TypeError, "a time is seconds"),
    (float("nan"), ValueError, "out of range"),
    (2.0**31, ValueError, "out of range"),
    (timedelta(days=30000), ValueError, "out of range"),
    (datetime(2024, 3, 31, 2, 30), ValueError, "a clock change skips it"),
])
def test_a_time_of_no_meaning_raises(samples, at, error, match):
    with localplayer.Recording(samples / "sample.qrd", tz=BERLIN) as recording:
        with pytest.raises(error, match=match):
            recording.seek(at)
        with pytest.raises(error, match=match):
            recording.picture(at)


@pytest.mark.parametrize("tz, error", [("Mars/Olympus", ValueError), ("", ValueError),
                                       (5, TypeError)])
def test_an_unknown_zone_raises(samples, tz, error):
    with pytest.raises(error):
        localplayer.Recording(samples / "sample.qrd", tz=tz)


@pytest.mark.parametrize("at", [74.97, 75, "1:20", datetime(2024, 1, 15, 8, 2, tzinfo=UTC)])
def test_a_seek_past_the_last_frame_names_the_span_as_the_command_line_does(samples, tool, at):
    done = subprocess.run([tool.path, "--utc", "frames", samples / "sample.qrd", "--from", "74.97"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 1
    assert "the frames span 2024-01-15 08:00:00.000 .. 08:01:14.960" in done.stderr
    with localplayer.Recording(samples / "sample.qrd", tz="UTC") as recording:
        with pytest.raises(localplayer.LocalPlayerError,
                           match=r"no frame at or after 2024-01-15 08:0[12]:\d\d\.\d{3}\+00:00: "
                                 r"the frames span 2024-01-15 08:00:00\.000\+00:00 \.\. "
                                 r"2024-01-15 08:01:14\.960\+00:00"):
            recording.seek(at)
