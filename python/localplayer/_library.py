"""Finds and loads the LocalPlayer library and declares its C interface."""

import ctypes
import ctypes.util
import os
import sys
from pathlib import Path

ENVIRONMENT_VARIABLE = "LOCALPLAYER_LIBRARY"

MEDIA_ENVIRONMENT_VARIABLE = "LOCALPLAYER_MEDIA_LIBRARY"

if sys.platform == "win32":
    _NAMES = ("LocalPlayer.dll",)
    _MEDIA_NAMES = ("LocalPlayerMedia.dll",)
elif sys.platform == "darwin":
    _NAMES = ("libLocalPlayer.dylib",)
    _MEDIA_NAMES = ("libLocalPlayerMedia.dylib",)
else:
    _NAMES = ("libLocalPlayer.so.1", "libLocalPlayer.so")
    _MEDIA_NAMES = ("libLocalPlayerMedia.so",)

LP_STATE_END = 1


class VideoInfo(ctypes.Structure):
    _fields_ = [("video_format", ctypes.c_int32), ("encoder_type", ctypes.c_int32)]


class AudioInfo(ctypes.Structure):
    _fields_ = [
        ("codec", ctypes.c_int32),
        ("sample_rate", ctypes.c_int32),
        ("bits_per_sample", ctypes.c_int32),
        ("channels", ctypes.c_int32),
    ]


class FrameInfo(ctypes.Structure):
    _fields_ = [
        ("video_param1", ctypes.c_int32),
        ("video_param2", ctypes.c_int32),
        ("video_param3", ctypes.c_int32),
        ("video_length", ctypes.c_int32),
        ("audio_length", ctypes.c_int32),
        ("time_sec", ctypes.c_int32),
        ("time_ms", ctypes.c_int32),
        ("section_no", ctypes.c_int32),
        ("key_frame", ctypes.c_int32),
    ]


class FrameRecord(ctypes.Structure):
    _fields_ = [("frame", FrameInfo), ("reserved", ctypes.c_int32),
                ("file_offset", ctypes.c_int64)]


class CheckResult(ctypes.Structure):
    _fields_ = [
        ("sound", ctypes.c_int32),
        ("run_end", ctypes.c_int32),
        ("file_size", ctypes.c_int64),
        ("records_end", ctypes.c_int64),
        ("frames", ctypes.c_int64),
        ("key_frames", ctypes.c_int64),
        ("video_bytes", ctypes.c_int64),
        ("audio_bytes", ctypes.c_int64),
        ("first_time_ms", ctypes.c_int64),
        ("last_time_ms", ctypes.c_int64),
        ("first_key_offset", ctypes.c_int64),
        ("backward_jumps", ctypes.c_int64),
        ("forward_leaps", ctypes.c_int64),
        ("outside_sections", ctypes.c_int64),
        ("damage", ctypes.c_char * 1024),
        ("notes", ctypes.c_char * 1024),
    ]


class Record(ctypes.Structure):
    _fields_ = [
        ("file_offset", ctypes.c_int64),
        ("video_param1", ctypes.c_int32),
        ("video_param2", ctypes.c_int32),
        ("time_sec", ctypes.c_int32),
        ("time_ms", ctypes.c_int32),
        ("video_length", ctypes.c_int32),
        ("audio_length", ctypes.c_int32),
        ("key_frame", ctypes.c_int32),
        ("counted", ctypes.c_int32),
    ]


class PictureInfo(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("time_ms", ctypes.c_int64),
        ("offset", ctypes.c_int64),
        ("bytes", ctypes.c_int64),
        ("message", ctypes.c_char * 264),
    ]


class VideoDescription(ctypes.Structure):
    _fields_ = [("codec", ctypes.c_char * 16), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32)]


class ExportRequest(ctypes.Structure):
    _fields_ = [
        ("input", ctypes.c_char_p),
        ("output", ctypes.c_char_p),
        ("from_ms", ctypes.c_int64),
        ("to_ms", ctypes.c_int64),
        ("from_text", ctypes.c_char * 64),
        ("to_text", ctypes.c_char * 64),
        ("container", ctypes.c_int32),
        ("close_gaps", ctypes.c_int32),
        ("no_audio", ctypes.c_int32),
        ("overwrite", ctypes.c_int32),
        ("salvage", ctypes.c_int32),
        ("reserved", ctypes.c_int32),
    ]


class ExportResult(ctypes.Structure):
    _fields_ = [
        ("frames", ctypes.c_int64),
        ("bytes", ctypes.c_int64),
        ("first_ms", ctypes.c_int64),
        ("last_ms", ctypes.c_int64),
        ("duration_ms", ctypes.c_int64),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("chapters", ctypes.c_int32),
        ("sample_rate", ctypes.c_int32),
        ("video_codec", ctypes.c_char * 16),
        ("audio_codec", ctypes.c_char * 16),
        ("message", ctypes.c_char * 1024),
    ]


LP_RUN_CUT_OFF = 2
LP_PICTURE_BMP = 0
LP_PICTURE_PNG = 1
LP_PICTURE_RGB = 2
LP_CONTAINER_BY_NAME = 0
LP_CONTAINER_MP4 = 1
LP_CONTAINER_MATROSKA = 2

# The sizes that localplayer.h states.
assert ctypes.sizeof(VideoInfo) == 8
assert ctypes.sizeof(AudioInfo) == 16
assert ctypes.sizeof(FrameInfo) == 36
assert ctypes.sizeof(FrameRecord) == 48
assert ctypes.sizeof(CheckResult) == 2152
assert ctypes.sizeof(Record) == 40
assert ctypes.sizeof(PictureInfo) == 296
assert ctypes.sizeof(VideoDescription) == 24
assert ctypes.sizeof(ExportRequest) == 168 + 2 * ctypes.sizeof(ctypes.c_char_p)
assert ctypes.sizeof(ExportResult) == 1112

# __cdecl on 32-bit Windows, the one convention of the C interface.
PROGRESS_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_int32, ctypes.c_int64, ctypes.c_void_p)
FRAME_CALLBACK = ctypes.CFUNCTYPE(
    None, ctypes.POINTER(FrameInfo), ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p
)
FRAME_RECORD_CALLBACK = ctypes.CFUNCTYPE(
    None, ctypes.POINTER(FrameRecord), ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p
)

EXPORT_PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_int64, ctypes.c_int64,
                                   ctypes.c_void_p)

_Handle = ctypes.c_void_p
_I32 = ctypes.c_int32
_I64P = ctypes.POINTER(ctypes.c_int64)
_I32P = ctypes.POINTER(ctypes.c_int32)

_PROTOTYPES = {
    "lp_version": (ctypes.c_uint32, []),
    "lp_result_text": (ctypes.c_char_p, [_I32]),
    "lp_open": (_I32, [ctypes.c_char_p, ctypes.POINTER(_Handle)]),
    "lp_close": (None, [_Handle]),
    "lp_get_file_info": (_I32, [_Handle, _I64P, _I64P, _I32P]),
    "lp_get_section_info": (_I32, [_Handle, _I32, _I64P, _I64P]),
    "lp_get_video_info": (_I32, [_Handle, ctypes.POINTER(VideoInfo), ctypes.c_uint32]),
    "lp_get_audio_info": (_I32, [_Handle, ctypes.POINTER(AudioInfo), ctypes.c_uint32]),
    "lp_init": (_I32, [_Handle, _I32]),
    "lp_set_window": (_I32, [_Handle, ctypes.c_size_t]),
    "lp_play": (_I32, [_Handle]),
    "lp_pause": (_I32, [_Handle]),
    "lp_play_one_frame": (_I32, [_Handle]),
    "lp_stop": (_I32, [_Handle]),
    "lp_seek": (_I32, [_Handle, _I32]),
    "lp_set_speed": (_I32, [_Handle, _I32]),
    "lp_set_audio": (_I32, [_Handle, _I32]),
    "lp_set_volume": (_I32, [_Handle, _I32]),
    "lp_get_volume": (_I32, [_Handle, _I32P]),
    "lp_snapshot": (_I32, [_Handle, ctypes.c_char_p]),
    "lp_set_zoom": (_I32, [_Handle, _I32, _I32, _I32, _I32]),
    "lp_set_progress_callback": (_I32, [_Handle, PROGRESS_CALLBACK, ctypes.c_void_p]),
    "lp_set_frame_callback": (_I32, [_Handle, FRAME_CALLBACK, ctypes.c_void_p]),
    "lp_set_frame_record_callback": (_I32, [_Handle, FRAME_RECORD_CALLBACK, ctypes.c_void_p]),
    "lp_check": (_I32, [ctypes.c_char_p, ctypes.POINTER(CheckResult), ctypes.c_uint32]),
    "lp_check_salvage": (_I32, [ctypes.c_char_p, ctypes.POINTER(CheckResult), ctypes.c_uint32]),
    "lp_index_open": (_I32, [ctypes.c_char_p, ctypes.POINTER(_Handle)]),
    "lp_index_salvage": (_I32, [ctypes.c_char_p, ctypes.POINTER(_Handle)]),
    "lp_index_next": (_I32, [_Handle, ctypes.POINTER(Record), ctypes.c_uint32]),
    "lp_index_close": (None, [_Handle]),
    "lp_parse_time": (_I32, [ctypes.c_char_p, ctypes.c_int64, _I64P]),
}

_BYTES = ctypes.POINTER(ctypes.c_uint8)
_MEDIA_PROTOTYPES = {
    "lp_media_version": (ctypes.c_uint32, []),
    "lp_picture": (_I32, [ctypes.c_char_p, ctypes.c_int64, _I32, ctypes.c_char_p,
                          ctypes.POINTER(PictureInfo), ctypes.c_uint32]),
    "lp_picture_data": (_I32, [ctypes.c_char_p, ctypes.c_int64, _I32, ctypes.POINTER(_BYTES),
                               ctypes.POINTER(PictureInfo), ctypes.c_uint32]),
    "lp_picture_salvage": (_I32, [ctypes.c_char_p, ctypes.c_int64, _I32, ctypes.c_char_p,
                                  ctypes.POINTER(PictureInfo), ctypes.c_uint32]),
    "lp_picture_data_salvage": (_I32, [ctypes.c_char_p, ctypes.c_int64, _I32,
                                       ctypes.POINTER(_BYTES), ctypes.POINTER(PictureInfo),
                                       ctypes.c_uint32]),
    "lp_picture_free": (None, [_BYTES]),
    "lp_export": (_I32, [ctypes.POINTER(ExportRequest), ctypes.c_uint32, EXPORT_PROGRESS,
                         ctypes.c_void_p, ctypes.POINTER(ExportResult), ctypes.c_uint32]),
    "lp_describe_video": (_I32, [ctypes.c_char_p, ctypes.POINTER(VideoDescription),
                                 ctypes.c_uint32]),
}


def _built(name):
    """The library of the build that `pip install` installed this package
    from, when it is still there."""
    try:
        from . import _built
    except ImportError:  # not installed from a built checkout
        return None
    path = getattr(_built, name, None)
    return path if path and Path(path).exists() else None


def candidates(variable=ENVIRONMENT_VARIABLE, names=_NAMES, stem="LocalPlayer", built="LIBRARY"):
    """The places tried, in order: the environment variable alone when set,
    else beside this package, the build it was installed from, the
    checkout's build folder, then the system's search."""
    named = os.environ.get(variable)
    if named:
        yield named
        return
    here = Path(__file__).resolve().parent
    for name in names:
        if (here / name).exists():
            yield str(here / name)
    from_build = _built(built)
    if from_build:
        yield from_build
    checkout_build = here.parent.parent / "build" / "lib"
    for name in names:
        if (checkout_build / name).exists():
            yield str(checkout_build / name)
    found = ctypes.util.find_library(stem)
    if found:
        yield found
    yield from names


def media_candidates():
    """As candidates(), for the media library; beside the player library
    first when that one was named."""
    player = os.environ.get(ENVIRONMENT_VARIABLE)
    if player and not os.environ.get(MEDIA_ENVIRONMENT_VARIABLE):
        for name in _MEDIA_NAMES:
            yield str(Path(player).parent / name)
    yield from candidates(MEDIA_ENVIRONMENT_VARIABLE, _MEDIA_NAMES, "LocalPlayerMedia", "MEDIA")


_library = None
_media = None


def _load(found, prototypes, variable, what):
    tried = []
    for candidate in found:
        try:
            loaded = ctypes.CDLL(candidate)
        except OSError as error:
            tried.append(f"{candidate}: {error}")
            continue
        for name, (restype, argtypes) in prototypes.items():
            function = getattr(loaded, name)
            function.restype = restype
            function.argtypes = argtypes
        return loaded
    raise OSError(
        f"cannot load the {what} library; set {variable} to its path. Tried:\n  "
        + "\n  ".join(tried)
    )


def library():
    """The loaded library, with its functions declared; loaded on first use."""
    global _library
    if _library is None:
        _library = _load(candidates(), _PROTOTYPES, ENVIRONMENT_VARIABLE, "LocalPlayer")
    return _library


def media():
    """The media library (pictures), loaded on first use after the player's."""
    global _media
    if _media is None:
        library()
        _media = _load(media_candidates(), _MEDIA_PROTOTYPES, MEDIA_ENVIRONMENT_VARIABLE,
                       "LocalPlayer media")
    return _media
