"""LocalPlayer from Python: surveillance recordings (".qrd", ".kt7") through
the library's C interface, with ctypes and nothing to compile.

    with localplayer.Recording("build/samples/sample.qrd") as recording:
        print(recording.start, recording.end, recording.sections)
        for frame in recording:
            ...

The library is found through LOCALPLAYER_LIBRARY (its path), beside this
package, in the checkout's build/lib, or by the system's search; the media
library (pictures, export) through LOCALPLAYER_MEDIA_LIBRARY, else beside it.
"""

from ._library import library
from .recording import (
    LP_ERR_CANCELLED,
    LP_ERR_INVALID_ARG,
    LP_ERR_NO_PICTURE,
    LP_ERR_NOT_READY,
    LP_ERR_NULL_PATH,
    LP_ERR_OPEN_FAILED,
    LP_ERR_OUT_OF_RANGE,
    LP_ERR_OUTPUT_EXISTS,
    LP_ERR_UNSUPPORTED_FILE,
    LP_ERR_WRITE_FAILED,
    LP_FAILED,
    LP_OK,
    Audio,
    Check,
    Export,
    Frame,
    LocalPlayerError,
    Picture,
    Recording,
    Section,
    Video,
)


def version():
    """The library's version as text, such as "1.0.0"."""
    number = library().lp_version()
    return f"{number >> 16}.{(number >> 8) & 0xFF}.{number & 0xFF}"


__all__ = [
    "Audio",
    "Check",
    "Export",
    "Frame",
    "LocalPlayerError",
    "Picture",
    "Recording",
    "Section",
    "Video",
    "version",
    "LP_OK",
    "LP_FAILED",
    "LP_ERR_NOT_READY",
    "LP_ERR_INVALID_ARG",
    "LP_ERR_NULL_PATH",
    "LP_ERR_OPEN_FAILED",
    "LP_ERR_UNSUPPORTED_FILE",
    "LP_ERR_NO_PICTURE",
    "LP_ERR_WRITE_FAILED",
    "LP_ERR_CANCELLED",
    "LP_ERR_OUT_OF_RANGE",
    "LP_ERR_OUTPUT_EXISTS",
]
