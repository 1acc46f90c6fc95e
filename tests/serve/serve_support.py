"""Starts `localplayer serve` on a folder of recordings and talks to it."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

# Requests go straight to the server, never through a proxy.
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Served:
    """The server on a copy of the samples: cam1/sample.qrd, cam2/sample-h265.qrd, cam2/sample.kt7."""

    def __init__(self, tool, samples, extra=None):
        self.tool = tool
        self.samples = samples
        self.root = tempfile.mkdtemp(prefix="serve-test-")
        self.folder = os.path.join(self.root, "recordings")
        for sub, name in (("cam1", "sample.qrd"), ("cam2", "sample-h265.qrd"), ("cam2", "sample.kt7")):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
            shutil.copy(os.path.join(samples, name), os.path.join(self.folder, sub, name))
        if extra:
            extra(self)
        env = dict(os.environ, TZ="UTC")
        self.process = subprocess.Popen([tool, "serve", self.folder, "--port", "0"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"(http://[^ ]+/)", line)
        if not match:
            self.close()
            raise RuntimeError("serve printed no address: " + line + self.process.stderr.read())
        self.url = match.group(1)
        self.wait_ready()

    def wait_ready(self):
        deadline = time.monotonic() + 30
        while True:
            try:
                self.get("/api/recordings")
                return
            except (urllib.error.URLError, ConnectionError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def request(self, path, method="GET", headers=None):
        req = urllib.request.Request(self.url.rstrip("/") + path, method=method, headers=headers or {})
        try:
            with OPENER.open(req, timeout=120) as response:
                return response.status, dict(response.headers), response.read()
        except urllib.error.HTTPError as error:
            return error.code, dict(error.headers), error.read()

    def get(self, path, headers=None):
        return self.request(path, headers=headers)

    def json(self, path, method="GET"):
        status, _, body = self.request(path, method)
        return status, json.loads(body)

    def recordings(self):
        status, listing = self.json("/api/recordings")
        assert status == 200
        return {r["path"]: r for r in listing["recordings"]}

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(2)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
