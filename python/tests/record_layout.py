"""The 24-byte header of a frame record, field by field, little-endian, for
tests that write a damaged copy of a recording."""

import struct
from collections import namedtuple

FrameHeader = namedtuple("FrameHeader", [
    "video_param1", "video_param2", "video_param3", "time_ms", "time_sec", "video_length",
    "reserved1", "audio_length", "key_frame", "reserved2"])

_LAYOUT = struct.Struct("<HHHHiI4sHBB")
assert _LAYOUT.size == 24


def read_header(data, offset):
    """The header of the record at offset."""
    return FrameHeader._make(_LAYOUT.unpack_from(data, offset))


def write_header(data, offset, header):
    """Writes header over the record's at offset, in a bytearray."""
    _LAYOUT.pack_into(data, offset, *header)
