"""Closing and iterating one recording from several threads, and the
collector finalizing a recording on its worker thread. Each race is forced
with events, so every run takes the same interleaving."""

import gc
import os
import sys
import threading
import time

import pytest

import localplayer
from localplayer import recording as recording_module
from localplayer._frame_queue import FrameQueue

# Generous: every step here takes milliseconds.
WAIT = 30


class CountingLibrary:
    """The loaded library, with lp_close counted and held at its first call
    until `release` is set. Each handle is freed once however often it is
    closed, so that a double close fails the test instead of the process."""

    def __init__(self, library, release):
        self._library = library
        self._release = release
        self.closes = []

    def __getattr__(self, name):
        return getattr(self._library, name)

    def lp_close(self, handle):
        self.closes.append(handle.value)
        if len(self.closes) == 1:
            assert self._release.wait(WAIT)
        if self.closes.count(handle.value) == 1:
            self._library.lp_close(handle)


def test_closing_while_another_thread_iterates_closes_the_handle_once(samples):
    recording = localplayer.Recording(samples / "sample.qrd", queue_size=2)
    iteration_ended = threading.Event()
    library = CountingLibrary(recording._player._lib, iteration_ended)
    recording._player._lib = library
    got_frame = threading.Event()
    outcome = []

    def iterate():
        try:
            for _ in recording:
                got_frame.set()
        except ValueError as error:
            outcome.append(error)
        finally:
            iteration_ended.set()

    reader = threading.Thread(target=iterate)
    reader.start()
    assert got_frame.wait(WAIT)
    # The first lp_close waits until the reader's own clean-up has run.
    recording.close()
    reader.join(WAIT)
    recording.close()
    assert not reader.is_alive()
    assert len(library.closes) == 1
    assert len(outcome) == 1 and "closed during the iteration" in str(outcome[0])


def test_a_second_iteration_always_gets_the_error(samples, monkeypatch):
    recording = localplayer.Recording(samples / "sample.qrd")
    inside = threading.Event()
    tried = threading.Event()
    opened = recording_module.Recording._open_player

    def held_open(self):
        # The first iteration stops here, between its check and its start.
        if not inside.is_set():
            inside.set()
            assert tried.wait(WAIT)
        return opened(self)

    monkeypatch.setattr(recording_module.Recording, "_open_player", held_open)
    first_frames = []
    first = threading.Thread(target=lambda: first_frames.append(next(iter(recording))))
    first.start()
    try:
        assert inside.wait(WAIT)
        with pytest.raises(RuntimeError, match="one iteration at a time"):
            next(iter(recording))
    finally:
        tried.set()
        first.join(WAIT)
        recording.close()
    assert len(first_frames) == 1


def threads():
    return set(os.listdir("/proc/self/task"))


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="counts threads in /proc")
def test_a_cycle_collected_on_the_worker_thread_closes_elsewhere(samples, monkeypatch):
    dropped = threading.Event()
    collected = threading.Event()
    put = FrameQueue.put
    calls = []

    def collecting_put(self, frame):
        # The second frame's hand-over runs the collector inside the callback.
        calls.append(frame)
        if len(calls) == 2:
            assert dropped.wait(WAIT)
            gc.collect()
            collected.set()
        put(self, frame)

    monkeypatch.setattr(FrameQueue, "put", collecting_put)
    before = threads()
    gc.disable()
    try:
        recording = localplayer.Recording(samples / "sample.qrd", queue_size=4)
        frames = recording.frames()
        recording.cycle = frames  # the recording and its generator hold each other
        next(frames)
        del recording, frames
        dropped.set()
        assert collected.wait(WAIT)
    finally:
        gc.enable()
    # The worker thread ends once the close, handed elsewhere, has run; a
    # thread of an earlier test that ends meanwhile does not count.
    deadline = time.monotonic() + WAIT
    while threads() - before and time.monotonic() < deadline:
        time.sleep(0.01)
    assert not threads() - before


@pytest.mark.parametrize("seconds", [2**31, 2**32 + 20, -(2**31) - 1])
def test_seconds_beyond_the_c_range_raise(samples, tmp_path, seconds):
    with localplayer.Recording(samples / "sample.qrd") as recording:
        with pytest.raises(ValueError, match="out of range"):
            recording.seek(seconds)
        with pytest.raises(ValueError, match="out of range"):
            recording.snapshot(seconds, tmp_path / "picture.bmp")
        # The limits themselves are still seconds the player answers.
        with pytest.raises(localplayer.LocalPlayerError):
            recording.seek(2**31 - 1)
    assert not (tmp_path / "picture.bmp").exists()


def test_a_nul_in_a_path_raises(samples, tmp_path):
    with pytest.raises(ValueError, match="null byte"):
        localplayer.Recording(str(samples / "sample.qrd") + "\0.kt7")
    with localplayer.Recording(samples / "sample.qrd") as recording:
        with pytest.raises(ValueError, match="null byte"):
            recording.snapshot(20, str(tmp_path / "picture.bmp") + "\0tail")
    assert list(tmp_path.iterdir()) == []
