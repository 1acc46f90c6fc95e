"""The bounded hand-over of frames from the player's worker thread."""

import collections
import threading

# How long a waiting reader sleeps at most before it looks again, so that
# Ctrl-C reaches it.
_POLL_SECONDS = 0.5


class FrameQueue:
    """Holds at most `size` frames; the worker thread waits while it is full,
    so memory stays flat however long the recording is. close() and
    discarding release a waiting worker at once, dropping its frame."""

    def __init__(self, size):
        if size < 1:
            raise ValueError("the queue holds at least one frame")
        self._size = size
        self._frames = collections.deque()
        self._changed = threading.Condition()
        self._ended = False
        self._closed = False
        self._discarding = False
        self.peak = 0

    # On the worker thread.
    def put(self, frame):
        with self._changed:
            while len(self._frames) >= self._size and not (self._closed or self._discarding):
                self._changed.wait()
            if self._closed or self._discarding:
                return
            self._frames.append(frame)
            self.peak = max(self.peak, len(self._frames))
            self._changed.notify_all()

    def end(self):
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    # On the reader's thread.
    def get(self):
        """The next frame, or None once the end was reported or the queue closed."""
        with self._changed:
            while not self._frames and not (self._ended or self._closed):
                self._changed.wait(_POLL_SECONDS)
            if not self._frames:
                return None
            frame = self._frames.popleft()
            self._changed.notify_all()
            return frame

    def discard(self, on):
        """While on, frames are dropped; turning it on empties the queue."""
        with self._changed:
            self._discarding = on
            if on:
                self._frames.clear()
            self._changed.notify_all()

    @property
    def closed(self):
        """Whether close() ended the queue, rather than the end report."""
        with self._changed:
            return self._closed

    def close(self):
        with self._changed:
            self._closed = True
            self._frames.clear()
            self._changed.notify_all()
