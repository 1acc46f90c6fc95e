"""A recording opened through LocalPlayer's C interface."""

import ctypes
import os
import threading
from array import array
from bisect import bisect_left
from dataclasses import dataclass, field
from datetime import datetime, timedelta
from typing import List, Optional, Tuple

from . import _library as c
from . import _times
from ._frame_queue import FrameQueue

LP_OK = 0
LP_FAILED = -1
LP_ERR_NOT_READY = -100
LP_ERR_INVALID_ARG = -101
LP_ERR_NULL_PATH = -106
LP_ERR_OPEN_FAILED = -107
LP_ERR_UNSUPPORTED_FILE = -311
LP_ERR_NO_PICTURE = -400
LP_ERR_WRITE_FAILED = -401
LP_ERR_CANCELLED = -402
LP_ERR_OUT_OF_RANGE = -403
LP_ERR_OUTPUT_EXISTS = -404
_RECORD_HEADER_BYTES = 24


class LocalPlayerError(Exception):
    """A call of the player failed; `code` is its result code (LP_FAILED, ...)."""

    def __init__(self, code, message, cause=None):
        if cause is None:
            cause = c.library().lp_result_text(code).decode()
        super().__init__(f"{message}: {cause} ({code})")
        self.code = code


# Shown, and caught, by the package's name.
LocalPlayerError.__module__ = "localplayer"


@dataclass(frozen=True)
class Section:
    number: int  # from 1
    start: datetime
    end: datetime


@dataclass(frozen=True)
class Video:
    format: int
    encoder_type: int
    # From the first key frame's picture, as `localplayer info` names them:
    # "h264", "hevc" or "mjpeg"; None where no picture is known.
    codec: Optional[str] = field(default=None, compare=False)
    width: Optional[int] = field(default=None, compare=False)
    height: Optional[int] = field(default=None, compare=False)


@dataclass(frozen=True)
class Picture:
    """A decoded picture without NumPy: rows of 8-bit red, green and blue,
    the top row first; shape is (height, width, 3)."""

    data: bytes
    shape: Tuple[int, int, int]


@dataclass(frozen=True)
class Audio:
    codec: int  # 0 none, 1 linear PCM, 2 G.711 mu-law, 3 G.711 A-law
    sample_rate: int
    bits_per_sample: int
    channels: int


@dataclass(frozen=True, repr=False)
class Frame:
    time: datetime
    section: int  # 0 without sections, 1 to the count, negative outside every section
    key_frame: bool
    video: bytes
    audio: bytes
    video_params: Tuple[int, int, int]
    number: int = 0  # in the recording, from 1, as `localplayer frames` counts
    offset: int = -1  # of the record in the file

    @property
    def kind(self):
        """What the record carries: "video+audio", "video", "audio" or "empty"."""
        carried = [name for name in ("video", "audio") if getattr(self, name)]
        return "+".join(carried) or "empty"

    def __repr__(self):
        # The payloads are kilobytes: their sizes say enough.
        return (f"<Frame {self.number} {self.time.isoformat(' ', 'milliseconds')} {self.kind}"
                f"{' key' if self.key_frame else ''} {len(self.video)}+{len(self.audio)} bytes>")


@dataclass(frozen=True)
class Export:
    """What Recording.export wrote, as `localplayer export --json` says it."""

    path: str
    frames: int  # video frames
    bytes: int
    first: datetime  # the first frame's time
    last: datetime  # the last frame's time
    duration: timedelta  # of the file
    width: int
    height: int
    video_codec: str  # "h264", "hevc" or "mjpeg"
    audio_codec: Optional[str]  # "aac" or the payloads' "pcm_s16le", ...; None without audio
    sample_rate: int  # 0 without audio
    chapters: int  # one for each section exported
    notes: List[str]  # what `localplayer export` tells on the way: where it starts, warnings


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


def _path_bytes(path):
    # The C interface takes UTF-8 on Linux and the ANSI code page on Windows.
    encoded = os.fsencode(path) if os.name != "nt" else os.fspath(path).encode("mbcs")
    if b"\0" in encoded:
        # The C string would end there: another file.
        raise ValueError("embedded null byte")
    return encoded


# The containers that export() writes, by their names.
_CONTAINERS = {None: c.LP_CONTAINER_BY_NAME, "mp4": c.LP_CONTAINER_MP4,
               "mkv": c.LP_CONTAINER_MATROSKA, "matroska": c.LP_CONTAINER_MATROSKA}


# The picture formats that snapshot() writes, by the name's extension.
_PICTURE_FORMATS = {".png": c.LP_PICTURE_PNG, ".bmp": c.LP_PICTURE_BMP}


def _number_at(offsets, offset):
    """The number of the record at offset among the sorted offsets, 0 for none."""
    place = bisect_left(offsets, offset)
    return place + 1 if place < len(offsets) and offsets[place] == offset else 0


# Set while this thread runs one of a player's callbacks, on its worker
# thread: no close may wait for that thread there.
_in_callback = threading.local()


def _callback(function):
    def marked(*arguments):
        _in_callback.active = True
        try:
            return function(*arguments)
        finally:
            _in_callback.active = False

    return marked


def _unreadable_cause(path):
    """Why the file itself cannot be read, as the system says, or None when
    it can (then the recording in it is what fails)."""
    if os.path.isdir(path):
        return "it is a directory"
    try:
        with open(path, "rb") as file:
            return None if file.read(1) else "the file is empty"
    except FileNotFoundError:
        return "no such file"
    except PermissionError:
        return "permission denied"
    except OSError as error:
        return (error.strerror or str(error)).lower()


class _Player:
    """One handle of the C interface, with the callbacks that feed a queue."""

    def __init__(self, path, zone):
        self._lib = c.library()
        self._zone = zone
        # Set by a seek: frames before this Unix millisecond are dropped,
        # up to the first at or after it.
        self.skip_before = None
        # Set by a seek: the records' offsets, which number the frames.
        self.numbers = None
        handle = ctypes.c_void_p()
        code = self._lib.lp_open(_path_bytes(path), ctypes.byref(handle))
        if code != LP_OK:
            cause = _unreadable_cause(path) if code == LP_ERR_OPEN_FAILED else None
            raise LocalPlayerError(code, f"cannot open {os.fspath(path)}", cause)
        self.handle = handle
        self._callbacks = []
        # Guards handle and _calls: close takes the handle away once, and
        # frees it only when no call on it is under way.
        self._state = threading.Condition()
        self._calls = 0

    def check(self, code, what):
        if code != LP_OK:
            raise LocalPlayerError(code, what)

    def call(self, name, *arguments):
        with self._state:
            if self.handle is None:
                raise ValueError("the recording is closed")
            handle = self.handle
            self._calls += 1
        try:
            return getattr(self._lib, name)(handle, *arguments)
        finally:
            with self._state:
                self._calls -= 1
                self._state.notify_all()

    def feed(self, queue):
        """Sends every frame and the end report into queue, decode mode off."""

        played = [0]

        @_callback
        def on_frame(record, data, length, _user):
            frame = record.contents.frame
            offset = record.contents.file_offset
            played[0] += 1
            ms = frame.time_sec * 1000 + frame.time_ms
            if self.skip_before is not None:
                if ms < self.skip_before:
                    return
                self.skip_before = None
            address = data or 0
            video = ctypes.string_at(address, frame.video_length)
            audio = ctypes.string_at(address + frame.video_length, frame.audio_length)
            offsets = self.numbers
            queue.put(
                Frame(
                    _times.moment(ms, self._zone),
                    frame.section_no,
                    frame.key_frame == 1,
                    video,
                    audio,
                    (frame.video_param1, frame.video_param2, frame.video_param3),
                    played[0] if offsets is None else _number_at(offsets, offset),
                    offset,
                )
            )

        @_callback
        def on_progress(state, _time_sec, _user):
            if state == c.LP_STATE_END:
                queue.end()

        # Kept as long as the handle: the worker thread calls them.
        self._callbacks = [c.FRAME_RECORD_CALLBACK(on_frame), c.PROGRESS_CALLBACK(on_progress)]
        self.check(self.call("lp_set_frame_record_callback", self._callbacks[0], None),
                   "frame callback")
        self.check(self.call("lp_set_progress_callback", self._callbacks[1], None), "progress")
        self.check(self.call("lp_init", 0), "cannot switch decode mode off")

    def close(self):
        """Closes the handle exactly once, whichever threads call; later
        closes do nothing."""
        with self._state:
            handle, self.handle = self.handle, None
            callbacks, self._callbacks = self._callbacks, []
        if handle is None:
            return
        if getattr(_in_callback, "active", False):
            # On a worker thread (a finalizer run by the collector inside a
            # callback): lp_close would wait for this very thread, so another
            # thread does it once the callback has returned.
            threading.Thread(target=self._free, args=(handle, callbacks), daemon=True).start()
            return
        self._free(handle, callbacks)

    def _free(self, handle, _callbacks):
        # The callbacks stay referenced until the worker thread has ended.
        with self._state:
            while self._calls:
                self._state.wait()
        # Returns once the worker thread has reported the end and ended.
        self._lib.lp_close(handle)


class Recording:
    """A ".qrd" or ".kt7" recording: its description, its frames in order,
    seeking and snapshots. Close it (or use `with`) to release the player.

    tz (a tzinfo or an IANA name such as "Europe/Berlin") is the zone that
    the recording's local times are read in, and in which its times are
    given; by default the machine's local zone, as on the command line."""

    def __init__(self, path, queue_size=16, tz=None, salvage=False):
        self.path = os.fspath(path)
        self.tz = _times.zone(tz)
        self.salvage = salvage
        self._queue_size = queue_size
        self._closed = False
        # Guards _closed, _iteration and _player between threads.
        self._lock = threading.Lock()
        self._iteration = None  # the running iteration's queue
        self._queue_peaks = []  # the most frames each iteration's queue held
        self._player = None
        self._fresh = True  # nothing has played on self._player yet
        self._salvage_from_ms = None  # where seek() put a salvaged iteration
        if salvage:
            self._describe_salvaged()
            return
        self._player = _Player(self.path, self.tz)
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
        self.start = self._time(_times.header_ms(start.value, self.tz))
        self.end = self._time(_times.header_ms(end.value, self.tz))
        self.sections: List[Section] = []
        for number in range(1, count.value + 1):
            p.check(p.call("lp_get_section_info", number, ctypes.byref(start), ctypes.byref(end)),
                    f"{self.path}: section {number}")
            self.sections.append(Section(number, self._time(start.value * 1000),
                                         self._time(end.value * 1000)))
        # The descriptions come with a decoder instance, as with the C++ class.
        self.video: Optional[Video] = None
        self.audio: Optional[Audio] = None
        if p.call("lp_init", 1) != LP_OK:
            return
        video = c.VideoInfo()
        if p.call("lp_get_video_info", ctypes.byref(video), ctypes.sizeof(video)) == LP_OK:
            self.video = Video(video.video_format, video.encoder_type, *self._picture_description())
        audio = c.AudioInfo()
        if p.call("lp_get_audio_info", ctypes.byref(audio), ctypes.sizeof(audio)) == LP_OK:
            self.audio = Audio(audio.codec, audio.sample_rate, audio.bits_per_sample,
                               audio.channels)

    def _describe_salvaged(self):
        """Without the description: the span the records' own times cover,
        no sections and no stream descriptions."""
        first = last = None
        for record in self._records():
            ms = record.time_sec * 1000 + record.time_ms
            first = ms if first is None else first
            last = ms
            if record.counted and getattr(self, "_first_ms", None) is None:
                self._first_ms = ms
        self.start = self._time(first)
        self.end = self._time(last)
        self.sections: List[Section] = []
        self.video: Optional[Video] = None
        self.audio: Optional[Audio] = None

    def _salvaged_frames(self):
        """The frames of the salvage scan, their payloads read from the file;
        from the first frame at or after where seek() put them."""
        start, self._salvage_from_ms = self._salvage_from_ms, None
        with open(self.path, "rb") as file:
            for number, record in enumerate(self._records(), 1):
                if self._closed:
                    raise ValueError("the recording was closed during the iteration")
                ms = record.time_sec * 1000 + record.time_ms
                if start is not None:
                    if ms < start:
                        continue
                    start = None
                file.seek(record.file_offset + _RECORD_HEADER_BYTES)
                video = file.read(record.video_length)
                audio = file.read(record.audio_length)
                # The index carries no third video value.
                yield Frame(_times.moment(ms, self.tz), 0, record.key_frame == 1, video, audio,
                            (record.video_param1, record.video_param2, None), number,
                            record.file_offset)

    def _time(self, unix_ms):
        return None if unix_ms < 0 else _times.moment(unix_ms, self.tz)

    def _picture_description(self):
        """Codec, width and height from the first key frame, through the media
        library; None for each where it is missing or names none."""
        try:
            media = c.media()
        except OSError:
            return None, None, None
        described = c.VideoDescription()
        if media.lp_describe_video(_path_bytes(self.path), ctypes.byref(described),
                                   ctypes.sizeof(described)) != LP_OK:
            return None, None, None
        return (described.codec.decode(), described.width or None, described.height or None)

    def check(self):
        """Checks the file as `localplayer check` does; a damaged recording
        is a result (sound is False), not an error."""
        result = c.CheckResult()
        check = c.library().lp_check_salvage if self.salvage else c.library().lp_check
        code = check(_path_bytes(self.path), ctypes.byref(result), ctypes.sizeof(result))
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
            first=self._time(result.first_time_ms),
            last=self._time(result.last_time_ms),
            first_key_offset=None if result.first_key_offset < 0 else result.first_key_offset,
            backward_jumps=result.backward_jumps,
            forward_leaps=result.forward_leaps,
            outside_sections=result.outside_sections,
        )

    def _open_player(self):
        with self._lock:
            if self._closed:
                raise ValueError("the recording is closed")
            if self._player is not None and self._fresh:
                return self._player
            # A player that has played once plays nothing more: open afresh.
            spent, self._player = self._player, None
        if spent is not None:
            spent.close()
        player = _Player(self.path, self.tz)
        with self._lock:
            if not self._closed:
                self._player = player
                self._fresh = True
                return player
        player.close()
        raise ValueError("the recording is closed")

    def __iter__(self):
        return self.frames()

    def frames(self):
        """The frame records from the start, or from where seek() moved to."""
        if self.salvage:
            yield from self._salvaged_frames()
            return
        queue = FrameQueue(self._queue_size)
        with self._lock:
            if self._iteration is not None:
                raise RuntimeError("one iteration at a time")
            self._iteration = queue
        player = None
        try:
            player = self._open_player()
            player.feed(queue)
            self._fresh = False
            player.check(player.call("lp_play"), "cannot play")
            while (frame := queue.get()) is not None:
                yield frame
            if queue.closed:
                raise ValueError("the recording was closed during the iteration")
        finally:
            # Also when the loop was left half-way: the worker thread ends here.
            queue.close()
            self._queue_peaks.append(queue.peak)
            with self._lock:
                self._iteration = None
            if player is not None:
                player.close()

    def seek(self, time):
        """Moves to the first frame at or after `time` (as picture() takes
        it), the frame that `localplayer frames --from` lists first: the next
        frame iterated is that one, also in an iteration under way."""
        if self._closed:
            raise ValueError("the recording is closed")
        target = self._unix_ms(time)
        if self.salvage:
            self._salvage_from_ms = target
            return
        # The player moves to the first key frame at or after a whole second;
        # the frames before the target are dropped on the way.
        seconds = max(0, (target - self._first_video_ms()) // 1000)
        numbers = self._record_numbers()
        if self._last_ms is not None and target > self._last_ms:
            raise self._past_the_last_frame(target)
        queue = self._iteration
        if queue is None:
            player = self._open_player()
            self._seek_player(player, seconds, target, numbers, time)
            return
        player = self._player
        # The worker thread may wait on a full queue while it holds the
        # player's lock: let it drop its frame, and pause before seeking.
        queue.discard(True)
        player.call("lp_pause")
        queue.discard(False)
        try:
            self._seek_player(player, seconds, target, numbers, time)
        finally:
            player.call("lp_play")

    @staticmethod
    def _seek_player(player, seconds, target, numbers, time):
        if seconds > _times.INT32_MAX:
            raise LocalPlayerError(LP_FAILED, f"cannot seek to {time}", "after the last frame")
        player.numbers = numbers
        player.skip_before = target
        code = player.call("lp_seek", seconds)
        if code != LP_OK:
            player.skip_before = None
            raise LocalPlayerError(code, f"cannot seek to {time}")

    def _record_numbers(self):
        """The records' file offsets in file order, 8 bytes each: a record's
        number in the recording is its place there, from 1."""
        if getattr(self, "_numbers", None) is None:
            numbers, last = array("q"), None
            for record in self._records():
                numbers.append(record.file_offset)
                last = record.time_sec * 1000 + record.time_ms
            self._numbers, self._last_ms = numbers, last
        return self._numbers

    def _past_the_last_frame(self, target):
        def shown(ms):
            return self._time(ms).isoformat(" ", "milliseconds")

        return LocalPlayerError(
            LP_FAILED, f"{self.path}: no frame at or after {shown(target)}",
            f"the frames span {shown(self._first_video_ms())} .. {shown(self._last_ms)}")

    def _records(self):
        index = ctypes.c_void_p()
        lib = c.library()
        open_index = lib.lp_index_salvage if self.salvage else lib.lp_index_open
        code = open_index(_path_bytes(self.path), ctypes.byref(index))
        if code != LP_OK:
            raise LocalPlayerError(code, f"{self.path}: cannot read the records")
        record = c.Record()
        try:
            while lib.lp_index_next(index, ctypes.byref(record), ctypes.sizeof(record)) == LP_OK:
                yield record
        finally:
            lib.lp_index_close(index)

    def _first_video_ms(self):
        """Unix milliseconds of the first video frame, where times count from."""
        if getattr(self, "_first_ms", None) is None:
            records = self._records()
            try:
                for record in records:
                    if record.counted:
                        self._first_ms = record.time_sec * 1000 + record.time_ms
                        break
                else:
                    raise LocalPlayerError(LP_ERR_NO_PICTURE, f"{self.path}: no picture",
                                           "the recording has no video")
            finally:
                records.close()
        return self._first_ms

    def _unix_ms(self, time):
        """A time as Unix milliseconds: seconds (int or float) or a timedelta
        from the first video frame, a datetime (a naive one is a local time in
        the recording's zone), or a text in the command line's syntax ("2.5",
        "1:00.5", "2024-01-15 08:00:20", "@08:00:20")."""
        return _times.unix_ms(time, self._first_video_ms, self.tz)

    def _media_failed(self, code, info):
        cause = info.message.decode("utf-8", "replace") or None
        return LocalPlayerError(code, f"{self.path}: no picture", cause)

    def picture(self, time):
        """The decoded picture of the first frame at or after `time` (seconds
        from the first video frame, a datetime or a text in the command
        line's syntax), the frame `localplayer snapshot --at` takes: a NumPy
        array of height x width x 3 (uint8, RGB) where NumPy is installed,
        else a Picture with the bytes and that shape. With salvage, the frame
        of the salvage scan that `snapshot --salvage --at` takes."""
        info = c.PictureInfo()
        data = ctypes.POINTER(ctypes.c_uint8)()
        media = c.media()
        take = media.lp_picture_data_salvage if self.salvage else media.lp_picture_data
        code = take(_path_bytes(self.path), self._unix_ms(time), c.LP_PICTURE_RGB,
                    ctypes.byref(data), ctypes.byref(info), ctypes.sizeof(info))
        if code != LP_OK:
            raise self._media_failed(code, info)
        try:
            pixels = ctypes.string_at(data, info.bytes)
        finally:
            media.lp_picture_free(data)
        shape = (info.height, info.width, 3)
        try:
            import numpy
        except ImportError:
            return Picture(pixels, shape)
        return numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(shape)

    def snapshot(self, time, path):
        """Writes the picture that picture(time) gives to path, as PNG or
        BMP by its extension (.png, .bmp); the file appears whole or not at
        all. Returns the frame's time."""
        output = _path_bytes(path)
        extension = os.path.splitext(os.fspath(path))[1].lower()
        if extension not in _PICTURE_FORMATS:
            raise ValueError(f"{os.fspath(path)}: name the picture .png or .bmp")
        info = c.PictureInfo()
        media = c.media()
        take = media.lp_picture_salvage if self.salvage else media.lp_picture
        code = take(_path_bytes(self.path), self._unix_ms(time), _PICTURE_FORMATS[extension],
                    output, ctypes.byref(info), ctypes.sizeof(info))
        if code != LP_OK:
            raise self._media_failed(code, info)
        return self._time(info.time_ms)

    def export(self, path, start=None, end=None, container=None, close_gaps=False, audio=True,
               progress=None):
        """Exports the recording, or the part from start to before end (each
        as picture() takes a time; None: from the first frame, to the
        last), to an MP4 or Matroska file, the one `localplayer export`
        writes: container "mp4" or "mkv", or None for path's extension.
        close_gaps leaves the pauses between sections out; audio=False
        leaves the audio out. An existing file is replaced; the file appears
        whole or not at all. progress(written, planned), if given, is called
        about ten times a second with the frame records written and planned
        (0 until the plan is made); a true value from it cancels the export,
        which then raises LocalPlayerError with LP_ERR_CANCELLED and leaves no
        file, as does an exception it raises, which goes on from here. With
        salvage, the records of the salvage scan, as `export --salvage`."""
        if container not in _CONTAINERS:
            raise ValueError(f"no container {container!r}: give \"mp4\", \"mkv\" or None")
        request = c.ExportRequest()
        request.input = _path_bytes(self.path)
        request.output = _path_bytes(path)
        request.from_ms = 0 if start is None else self._unix_ms(start)
        request.to_ms = 0 if end is None else self._unix_ms(end)
        request.container = _CONTAINERS[container]
        request.close_gaps = int(bool(close_gaps))
        request.no_audio = int(not audio)
        request.overwrite = 1
        request.salvage = int(bool(self.salvage))
        failure = []

        def on_progress(written, planned, _user):
            if failure:
                return 1
            try:
                return 1 if progress(written, planned) else 0
            except BaseException as error:  # raised again once the export ended
                failure.append(error)
                return 1

        callback = c.EXPORT_PROGRESS(on_progress if progress else 0)
        result = c.ExportResult()
        code = c.media().lp_export(ctypes.byref(request), ctypes.sizeof(request), callback, None,
                                   ctypes.byref(result), ctypes.sizeof(result))
        if failure:
            raise failure[0]
        message = result.message.decode("utf-8", "replace")
        if code != LP_OK:
            raise LocalPlayerError(code, f"{self.path}: no export", message or None)
        return Export(
            path=os.fspath(path),
            frames=result.frames,
            bytes=result.bytes,
            first=self._time(result.first_ms),
            last=self._time(result.last_ms),
            duration=timedelta(milliseconds=result.duration_ms),
            width=result.width,
            height=result.height,
            video_codec=result.video_codec.decode(),
            audio_codec=result.audio_codec.decode() or None,
            sample_rate=result.sample_rate,
            chapters=result.chapters,
            notes=message.splitlines(),
        )

    def close(self):
        """Releases the player; the recording cannot be used afterwards. Any
        thread may close, any number of times; an iteration under way ends
        with ValueError."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return  # __init__ failed before there was anything to close
        with lock:
            self._closed = True
            iteration = self._iteration
            player, self._player = getattr(self, "_player", None), None
        if iteration is not None:
            iteration.close()
        if player is not None:
            player.close()

    def __enter__(self):
        return self

    def __exit__(self, *_exception):
        self.close()

    def __del__(self):
        self.close()
