"""A recording opened through LocalPlayer's C interface."""

import ctypes
import os
import threading
from dataclasses import dataclass
from datetime import datetime, timedelta, timezone
from typing import List, Optional, Tuple

from . import _library as c
from ._frame_queue import FrameQueue

LP_OK = 0
LP_FAILED = -1
LP_ERR_NOT_READY = -100
LP_ERR_INVALID_ARG = -101
LP_ERR_NULL_PATH = -106
LP_ERR_OPEN_FAILED = -107
LP_ERR_UNSUPPORTED_FILE = -311

# A single frame for a snapshot arrives within this, however busy the machine.
_SNAPSHOT_TIMEOUT_SECONDS = 60


class LocalPlayerError(Exception):
    """A call of the player failed; `code` is its result code (LP_FAILED, ...)."""

    def __init__(self, code, message):
        super().__init__(f"{message}: {c.library().lp_result_text(code).decode()} ({code})")
        self.code = code


# Shown, and caught, by the package's name.
LocalPlayerError.__module__ = "localplayer"


def _time(seconds, milliseconds=0):
    return datetime.fromtimestamp(seconds, timezone.utc) + timedelta(milliseconds=milliseconds)


@dataclass(frozen=True)
class Section:
    number: int  # from 1
    start: datetime
    end: datetime


@dataclass(frozen=True)
class Video:
    format: int
    encoder_type: int


@dataclass(frozen=True)
class Audio:
    codec: int  # 0 none, 1 linear PCM, 2 G.711 mu-law, 3 G.711 A-law
    sample_rate: int
    bits_per_sample: int
    channels: int


@dataclass(frozen=True)
class Frame:
    time: datetime
    section: int  # 0 without sections, 1 to the count, negative outside every section
    key_frame: bool
    video: bytes
    audio: bytes
    video_params: Tuple[int, int, int]


@dataclass(frozen=True)
class Check:
    """What `localplayer check` finds, from one walk over the records."""

    sound: bool
    damage: List[str]  # why it is damaged, as check words it; empty when sound
    notes: List[str]  # what is worth knowing but no damage
    bytes: int
    frames: int  # whole records
    key_frames: int
    video_bytes: int
    audio_bytes: int
    records_end: int  # the offset where the whole records end
    cut_off: bool  # a record starts but the file ends inside it
    first: Optional[datetime]  # the first whole record's time
    last: Optional[datetime]
    first_key_offset: Optional[int]
    backward_jumps: int
    forward_leaps: int  # longer than every gap between sections
    outside_sections: int  # records in no section


def _lines(text):
    return text.decode("utf-8", "replace").splitlines()


def _time_ms(ms):
    return None if ms < 0 else _time(ms // 1000, ms % 1000)


def _path_bytes(path):
    # The C interface takes UTF-8 on Linux and the ANSI code page on Windows.
    return os.fsencode(path) if os.name != "nt" else os.fspath(path).encode("mbcs")


class _Player:
    """One handle of the C interface, with the callbacks that feed a queue."""

    def __init__(self, path):
        self._lib = c.library()
        handle = ctypes.c_void_p()
        code = self._lib.lp_open(_path_bytes(path), ctypes.byref(handle))
        if code != LP_OK:
            raise LocalPlayerError(code, f"cannot open {os.fspath(path)}")
        self.handle = handle
        self._callbacks = []

    def check(self, code, what):
        if code != LP_OK:
            raise LocalPlayerError(code, what)

    def call(self, name, *arguments):
        return getattr(self._lib, name)(self.handle, *arguments)

    def feed(self, queue):
        """Sends every frame and the end report into queue, decode mode off."""

        def on_frame(info, data, length, _user):
            frame = info.contents
            address = data or 0
            video = ctypes.string_at(address, frame.video_length)
            audio = ctypes.string_at(address + frame.video_length, frame.audio_length)
            queue.put(
                Frame(
                    _time(frame.time_sec, frame.time_ms),
                    frame.section_no,
                    frame.key_frame == 1,
                    video,
                    audio,
                    (frame.video_param1, frame.video_param2, frame.video_param3),
                )
            )

        def on_progress(state, _time_sec, _user):
            if state == c.LP_STATE_END:
                queue.end()

        # Kept as long as the handle: the worker thread calls them.
        self._callbacks = [c.FRAME_CALLBACK(on_frame), c.PROGRESS_CALLBACK(on_progress)]
        self.check(self.call("lp_set_frame_callback", self._callbacks[0], None), "frame callback")
        self.check(self.call("lp_set_progress_callback", self._callbacks[1], None), "progress")
        self.check(self.call("lp_init", 0), "cannot switch decode mode off")

    def close(self):
        if self.handle is not None:
            # Returns once the worker thread has reported the end and ended.
            self._lib.lp_close(self.handle)
            self.handle = None
            self._callbacks = []


class Recording:
    """A ".qrd" or ".kt7" recording: its description, its frames in order,
    seeking and snapshots. Close it (or use `with`) to release the player."""

    def __init__(self, path, queue_size=16):
        self.path = os.fspath(path)
        self._queue_size = queue_size
        self._closed = False
        self._iteration = None  # the running iteration's queue
        self._queue_peaks = []  # the most frames each iteration's queue held
        self._player = _Player(self.path)
        self._fresh = True  # nothing has played on self._player yet
        try:
            self._describe()
        except BaseException:
            self.close()
            raise

    def _describe(self):
        start, end = ctypes.c_int64(), ctypes.c_int64()
        count = ctypes.c_int32()
        p = self._player
        p.check(p.call("lp_get_file_info", ctypes.byref(start), ctypes.byref(end),
                       ctypes.byref(count)), f"{self.path}: no description")
        self.start = _time(start.value)
        self.end = _time(end.value)
        self.sections: List[Section] = []
        for number in range(1, count.value + 1):
            p.check(p.call("lp_get_section_info", number, ctypes.byref(start), ctypes.byref(end)),
                    f"{self.path}: section {number}")
            self.sections.append(Section(number, _time(start.value), _time(end.value)))
        # The descriptions come with a decoder instance, as with the C++ class.
        self.video: Optional[Video] = None
        self.audio: Optional[Audio] = None
        if p.call("lp_init", 1) != LP_OK:
            return
        video = c.VideoInfo()
        if p.call("lp_get_video_info", ctypes.byref(video), ctypes.sizeof(video)) == LP_OK:
            self.video = Video(video.video_format, video.encoder_type)
        audio = c.AudioInfo()
        if p.call("lp_get_audio_info", ctypes.byref(audio), ctypes.sizeof(audio)) == LP_OK:
            self.audio = Audio(audio.codec, audio.sample_rate, audio.bits_per_sample,
                               audio.channels)

    def check(self):
        """Checks the file as `localplayer check` does; a damaged recording
        is a result (sound is False), not an error."""
        result = c.CheckResult()
        code = c.library().lp_check(_path_bytes(self.path), ctypes.byref(result),
                                    ctypes.sizeof(result))
        if code != LP_OK:
            raise LocalPlayerError(code, f"{self.path}: cannot check")
        return Check(
            sound=bool(result.sound),
            damage=_lines(result.damage),
            notes=_lines(result.notes),
            bytes=result.file_size,
            frames=result.frames,
            key_frames=result.key_frames,
            video_bytes=result.video_bytes,
            audio_bytes=result.audio_bytes,
            records_end=result.records_end,
            cut_off=result.run_end == c.LP_RUN_CUT_OFF,
            first=_time_ms(result.first_time_ms),
            last=_time_ms(result.last_time_ms),
            first_key_offset=None if result.first_key_offset < 0 else result.first_key_offset,
            backward_jumps=result.backward_jumps,
            forward_leaps=result.forward_leaps,
            outside_sections=result.outside_sections,
        )

    def _open_player(self):
        if self._closed:
            raise ValueError("the recording is closed")
        if self._player is None or not self._fresh:
            # A player that has played once plays nothing more: open afresh.
            if self._player is not None:
                self._player.close()
            self._player = None
            self._player = _Player(self.path)
            self._fresh = True
        return self._player

    def __iter__(self):
        return self.frames()

    def frames(self):
        """The frame records from the start, or from where seek() moved to."""
        if self._iteration is not None:
            raise RuntimeError("one iteration at a time")
        player = self._open_player()
        queue = FrameQueue(self._queue_size)
        player.feed(queue)
        self._fresh = False
        self._iteration = queue
        try:
            player.check(player.call("lp_play"), "cannot play")
            while (frame := queue.get()) is not None:
                yield frame
        finally:
            # Also when the loop was left half-way: the worker thread ends here.
            queue.close()
            self._queue_peaks.append(queue.peak)
            self._iteration = None
            player.close()

    def seek(self, seconds):
        """Moves to the first key frame at or after `seconds` from the first
        video frame: the next frame iterated is that one, also in an iteration
        under way."""
        queue = self._iteration
        if queue is None:
            player = self._open_player()
            player.check(player.call("lp_seek", int(seconds)), f"cannot seek to {seconds} s")
            return
        player = self._player
        # The worker thread may wait on a full queue while it holds the
        # player's lock: let it drop its frame, and pause before seeking.
        queue.discard(True)
        player.call("lp_pause")
        queue.discard(False)
        try:
            player.check(player.call("lp_seek", int(seconds)), f"cannot seek to {seconds} s")
        finally:
            player.call("lp_play")

    def snapshot(self, seconds, path):
        """Writes the picture of the first key frame at or after `seconds` to
        path as a BMP file, through the decoder library."""
        player = _Player(self.path)
        try:
            shown = threading.Event()

            def on_progress(state, _time_sec, _user):
                shown.set()

            callback = c.PROGRESS_CALLBACK(on_progress)
            player.check(player.call("lp_set_progress_callback", callback, None), "progress")
            player.check(player.call("lp_init", 1), "no decoder instance for a snapshot")
            player.check(player.call("lp_seek", int(seconds)), f"cannot seek to {seconds} s")
            player.check(player.call("lp_play_one_frame"), "cannot play a frame")
            if not shown.wait(_SNAPSHOT_TIMEOUT_SECONDS):
                raise LocalPlayerError(LP_FAILED, "no frame was shown")
            player.check(player.call("lp_snapshot", _path_bytes(path)),
                         f"cannot write a snapshot to {os.fspath(path)}")
        finally:
            player.close()

    def close(self):
        """Releases the player; the recording cannot be used afterwards."""
        self._closed = True
        if getattr(self, "_iteration", None) is not None:
            self._iteration.close()
        if getattr(self, "_player", None) is not None:
            self._player.close()
            self._player = None

    def __enter__(self):
        return self

    def __exit__(self, *_exception):
        self.close()

    def __del__(self):
        self.close()
