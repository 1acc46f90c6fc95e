"""Times as the command line takes them, and the zone that a recording's
local times are read and shown in."""

import ctypes
import time as _clock
from datetime import datetime, timedelta, timezone, tzinfo
from decimal import ROUND_CEILING, Decimal

from . import _library as c

_EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)
_MS = timedelta(milliseconds=1)
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


def zone(tz):
    """A tzinfo from Recording's tz: a tzinfo, an IANA name, or None for the
    machine's local zone (as the command line without --utc)."""
    if tz is None or isinstance(tz, tzinfo):
        return tz
    if not isinstance(tz, str):
        raise TypeError(f"tz is a tzinfo or the name of a time zone, not {type(tz).__name__}")
    try:
        from zoneinfo import ZoneInfo
    except ImportError:  # Python 3.8
        raise ValueError("a time zone by name needs Python 3.9's zoneinfo; pass a tzinfo") from None
    try:
        return ZoneInfo(tz)
    except (KeyError, ValueError):
        raise ValueError(f"no such time zone: {tz!r}") from None


def moment(unix_ms, zone):
    """Unix milliseconds as an aware datetime in zone (None: the machine's)."""
    return (_EPOCH + timedelta(milliseconds=unix_ms)).astimezone(zone)


def header_ms(unix_seconds, zone):
    """A time of the recording's header, which keeps the recorder's local
    standard time and which the library read in the machine's standard
    time, as read in zone's standard time instead (None: as it is)."""
    if zone is None:
        return unix_seconds * 1000
    wall = datetime(1970, 1, 1) + timedelta(seconds=unix_seconds - _clock.timezone)
    aware = wall.replace(tzinfo=zone)
    standard = aware.utcoffset() - (aware.dst() or timedelta(0))
    return _aware_ms((wall - standard).replace(tzinfo=timezone.utc))


def _up_to_ms(delta):
    # A time between two milliseconds lies after the earlier one, as the
    # command line rounds.
    return -(-delta // _MS)


def _aware_ms(aware):
    return _up_to_ms(aware - _EPOCH)


def local_ms(naive, zone):
    """Unix milliseconds of a local date and time in zone (None: the
    machine's); ValueError for one that a clock change skips."""
    aware = naive.astimezone() if zone is None else naive.replace(tzinfo=zone)
    if aware.astimezone(timezone.utc).astimezone(aware.tzinfo).replace(tzinfo=None) != naive:
        raise ValueError(f"{naive} is no local time in {aware.tzname()}: a clock change skips it")
    return _aware_ms(aware)


def _parse(text, start_ms):
    ms = ctypes.c_int64()
    if c.library().lp_parse_time(text.encode(), start_ms, ctypes.byref(ms)) != 0:
        return None
    return ms.value


def _local_text_ms(text, first_ms, zone):
    """A local date and time, or a time of day behind '@', read in zone;
    None for a text of another form."""
    if text.startswith("@"):
        of_day = _parse(f"1970-01-01T{text[1:]}Z", 0)
        if of_day is None:
            return None
        # On the first frame's day, or the next when it lies before the first frame.
        first = moment(first_ms, zone).replace(tzinfo=None)
        midnight = datetime(first.year, first.month, first.day)
        at = local_ms(midnight + timedelta(milliseconds=of_day), zone)
        if at < first_ms:
            at = local_ms(midnight + timedelta(days=1, milliseconds=of_day), zone)
        return at
    # Only a local date and time stays a time with a 'Z' behind it.
    wall = _parse(text + "Z", 0)
    if wall is None:
        return None
    return local_ms(datetime(1970, 1, 1) + timedelta(milliseconds=wall), zone)


def _in_range(value, seconds):
    if not INT32_MIN <= seconds <= INT32_MAX:
        raise ValueError(f"{value} s is out of range [{INT32_MIN}, {INT32_MAX}]")


def unix_ms(time, first_ms, zone):
    """A time as Unix milliseconds: seconds (int or float) or a timedelta
    from the first video frame (at first_ms()), a datetime (a naive one is a
    local time in zone), or a text in the command line's syntax."""
    if isinstance(time, datetime):
        if time.tzinfo is None or time.tzinfo.utcoffset(time) is None:
            return local_ms(time.replace(tzinfo=None), zone)
        return _aware_ms(time)
    if isinstance(time, timedelta):
        _in_range(time, time.total_seconds())
        return first_ms() + _up_to_ms(time)
    if isinstance(time, str):
        if "\0" in time:
            raise ValueError("embedded null byte")
        ms = _local_text_ms(time, first_ms(), zone) if zone is not None else None
        if ms is None:
            ms = _parse(time, first_ms())
        if ms is None:
            raise ValueError(f"not a time: {time!r}")
        return ms
    if isinstance(time, bool) or not isinstance(time, (int, float)):
        raise TypeError(f"a time is seconds, a timedelta, a datetime or a text, not {time!r}")
    _in_range(time, time)
    # The digits as written: 0.1 s is 100 ms, not 100.000000000000005.
    return first_ms() + int((Decimal(repr(time)) * 1000).to_integral_value(ROUND_CEILING))
