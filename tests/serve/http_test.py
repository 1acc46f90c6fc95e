"""`localplayer serve` over HTTP: its answers held against the commands' own output."""
import hashlib
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from serve_support import Served

TOOL = os.environ["LOCALPLAYER_TOOL"]
SAMPLES = os.environ["LOCALPLAYER_SAMPLES"]
ENV = dict(os.environ, TZ="UTC")
SECRET = b"outside the served folder"


def tool(*arguments):
    return subprocess.run([TOOL, *arguments], env=ENV, check=True, capture_output=True).stdout


def frame_checksums(path):
    """One MD5 per decoded video frame, as FFmpeg decodes the file."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"],
                         check=True, capture_output=True, text=True).stdout
    return [line.split(",")[-1].strip() for line in out.splitlines() if not line.startswith("#")]


def video_times(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time",
                          "-of", "csv=p=0", path], check=True, capture_output=True, text=True).stdout
    return sorted(round(float(t), 3) for t in out.split())


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-of", "json", "-show_streams", path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)["streams"]


def outside(served):
    """A recording and a secret beside the folder, and links to them from inside it."""
    parent = served.root
    with open(os.path.join(parent, "secret.txt"), "wb") as f:
        f.write(SECRET)
    outside_dir = os.path.join(parent, "elsewhere")
    os.makedirs(outside_dir)
    with open(os.path.join(SAMPLES, "sample.qrd"), "rb") as f:
        data = f.read()
    with open(os.path.join(outside_dir, "outside.qrd"), "wb") as f:
        f.write(data)
    os.symlink(os.path.join(outside_dir, "outside.qrd"), os.path.join(served.folder, "link-out.qrd"))
    os.symlink(outside_dir, os.path.join(served.folder, "linked-folder"))
    # A link that stays inside is a recording like any other.
    os.symlink(os.path.join(served.folder, "cam1", "sample.qrd"), os.path.join(served.folder, "link-in.qrd"))


class ServeHttpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.served = Served(TOOL, SAMPLES, extra=outside)
        cls.recordings = cls.served.recordings()

    @classmethod
    def tearDownClass(cls):
        cls.served.close()

    def id_of(self, path):
        return self.recordings[path]["id"]

    def path_of(self, relative):
        return os.path.realpath(os.path.join(self.served.folder, relative))

    def test_listing_holds_the_recordings_under_the_folder_and_no_link_out(self):
        self.assertEqual(sorted(self.recordings),
                         ["cam1/sample.qrd", "cam2/sample-h265.qrd", "cam2/sample.kt7", "link-in.qrd"])
        self.assertEqual(self.recordings["cam2/sample.kt7"]["folder"], "cam2")

    def test_descriptions_are_what_info_and_check_print(self):
        for relative, described in self.recordings.items():
            with self.subTest(relative):
                path = self.path_of(relative)
                self.assertEqual(described["info"], json.loads(tool("info", "--json", path)))
                self.assertEqual(described["check"], json.loads(tool("check", "--json", path)))
                status, one = self.served.json("/api/recordings/" + described["id"])
                self.assertEqual((status, one), (200, described))

    def test_lookup_by_the_listed_path(self):
        status, found = self.served.json("/api/lookup?path=cam2/sample.kt7")
        self.assertEqual((status, found["id"]), (200, self.id_of("cam2/sample.kt7")))

    def test_frame_times_count_from_the_first_video_frame(self):
        status, times = self.served.json(f"/api/recordings/{self.id_of('cam1/sample.qrd')}/frames")
        self.assertEqual(status, 200)
        self.assertEqual(len(times["times"]), 1500)
        self.assertEqual(times["times"][0], 0)
        self.assertEqual(len(times["keys"]), json.loads(tool("check", "--json", self.path_of("cam1/sample.qrd")))["keyFrames"])
        self.assertEqual(times["first"], 1705305600000)

    def test_thumbnail_is_the_first_picture(self):
        for relative in ("cam1/sample.qrd", "cam2/sample-h265.qrd"):
            with self.subTest(relative):
                status, headers, body = self.served.get(f"/api/recordings/{self.id_of(relative)}/thumbnail")
                self.assertEqual((status, headers["Content-Type"]), (200, "image/png"))
                with tempfile.TemporaryDirectory() as d:
                    expected = os.path.join(d, "x.png")
                    tool("snapshot", self.path_of(relative), "--at", "0", "-o", expected)
                    with open(expected, "rb") as f:
                        self.assertEqual(body, f.read())

    def test_snapshot_is_the_one_snapshot_writes(self):
        for relative, at in (("cam1/sample.qrd", "10.5"), ("cam2/sample-h265.qrd", "61"), ("cam2/sample.kt7", "0.04")):
            with self.subTest(relative=relative, at=at):
                status, headers, body = self.served.get(f"/api/recordings/{self.id_of(relative)}/snapshot?at={at}")
                self.assertEqual(status, 200)
                self.assertIn("attachment", headers["Content-Disposition"])
                with tempfile.TemporaryDirectory() as d:
                    expected = os.path.join(d, "x.png")
                    tool("snapshot", self.path_of(relative), "--at", at, "-o", expected)
                    with open(expected, "rb") as f:
                        self.assertEqual(hashlib.sha256(body).hexdigest(), hashlib.sha256(f.read()).hexdigest())

    def run_export(self, relative, query):
        status, started = self.served.json(f"/api/recordings/{self.id_of(relative)}/export?{query}", "POST")
        self.assertEqual(status, 202, started)
        deadline = time.monotonic() + 120
        while True:
            status, job = self.served.json(f"/api/exports/{started['id']}")
            self.assertEqual(status, 200)
            self.assertGreaterEqual(job["progress"], 0)
            if job["state"] != "running":
                break
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)
        self.assertEqual(job["state"], "done", job)
        status, headers, body = self.served.get(f"/api/exports/{started['id']}/file")
        self.assertEqual(status, 200)
        return job, headers, body

    def test_export_equals_what_export_writes(self):
        for relative, fmt in (("cam1/sample.qrd", "mp4"), ("cam2/sample-h265.qrd", "mkv")):
            with self.subTest(relative=relative, format=fmt), tempfile.TemporaryDirectory() as d:
                job, headers, body = self.run_export(relative, f"from=10&to=30.5&format={fmt}")
                self.assertTrue(headers["Content-Disposition"].endswith(f'.{fmt}"'))
                served = os.path.join(d, "served." + fmt)
                with open(served, "wb") as f:
                    f.write(body)
                expected = os.path.join(d, "expected." + fmt)
                tool("export", self.path_of(relative), "--from", "10", "--to", "30.5", "-o", expected)
                self.assertEqual(frame_checksums(served), frame_checksums(expected))
                self.assertGreater(len(frame_checksums(served)), 400)
                self.assertEqual(job["result"]["frames"], len(frame_checksums(expected)))

    def test_export_download_takes_ranges(self):
        _, _, whole = self.run_export("cam2/sample.kt7", "from=0&to=5&format=mp4")
        status, _ = self.served.json("/api/exports/999999")
        self.assertEqual(status, 404)
        # The job's file stays for a second download, in parts.
        status, started = self.served.json(f"/api/recordings/{self.id_of('cam2/sample.kt7')}/export?from=0&to=5", "POST")
        while self.served.json(f"/api/exports/{started['id']}")[1]["state"] == "running":
            time.sleep(0.1)
        status, headers, part = self.served.get(f"/api/exports/{started['id']}/file", {"Range": "bytes=100-199"})
        self.assertEqual((status, part), (206, whole[100:200]))

    def test_traversal_is_refused_and_nothing_outside_is_read(self):
        attempts = [
            "/../secret.txt", "/..%2fsecret.txt", "/%2e%2e/secret.txt", "/%252e%252e/secret.txt",
            "/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/....//secret.txt", "/etc/passwd", "//etc/passwd",
            "/api/lookup?path=../secret.txt", "/api/lookup?path=..%2fsecret.txt",
            "/api/lookup?path=%252e%252e%252fsecret.txt", "/api/lookup?path=/etc/passwd",
            "/api/lookup?path=" + self.path_of("cam1/sample.qrd"),
            "/api/lookup?path=link-out.qrd", "/api/lookup?path=linked-folder/outside.qrd",
            "/api/lookup?path=cam1/../cam1/sample.qrd", "/api/lookup?path=./cam1/sample.qrd",
            "/api/recordings/../../secret.txt", "/api/recordings/%2e%2e%2fsecret.txt/snapshot",
            "/api/recordings/0000000000000000", "/api/recordings/0000000000000000/stream",
        ]
        from serve_support import OPENER  # noqa: F401 (the same client)
        for path in attempts:
            with self.subTest(path):
                status, _, body = self.raw_get(path)
                self.assertEqual(status, 404, body)
                self.assertNotIn(SECRET, body)
                self.assertNotIn(b"root:", body)

    def raw_get(self, target):
        """A request with the target exactly as given, not normalised by a client library."""
        host, port = self.served.url[len("http://"):].rstrip("/").split(":")
        with socket.create_connection((host, int(port)), timeout=60) as s:
            s.sendall(f"GET {target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
            data = b""
            while chunk := s.recv(65536):
                data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        return int(head.split()[1]), head, body

    def test_bad_parameters_get_400_with_a_json_error(self):
        rid = self.id_of("cam1/sample.qrd")
        cases = [
            f"/api/recordings/{rid}/snapshot?at=abc", f"/api/recordings/{rid}/snapshot?at=-1",
            f"/api/recordings/{rid}/snapshot?at=1e3", f"/api/recordings/{rid}/snapshot?at=9999",
            f"/api/recordings/{rid}/thumbnail?at=12:00", f"/api/recordings/{rid}/stream?from=x",
            "/api/lookup",
        ]
        for path in cases:
            with self.subTest(path):
                status, body = self.served.json(path)
                self.assertEqual(status, 400)
                self.assertIsInstance(body["error"], str)
        for query in ("format=avi", "from=20&to=10", "from=a", "to=5&from=5"):
            with self.subTest(query):
                status, body = self.served.json(f"/api/recordings/{rid}/export?{query}", "POST")
                self.assertEqual(status, 400)
                self.assertIn("error", body)

    def test_stream_is_fragmented_mp4_h264_and_aac_from_the_key_frame(self):
        for relative in ("cam1/sample.qrd", "cam2/sample-h265.qrd", "cam2/sample.kt7"):
            with self.subTest(relative), tempfile.TemporaryDirectory() as d:
                status, headers, body = self.served.get(f"/api/recordings/{self.id_of(relative)}/stream?from=20",
                                                       {"Range": "bytes=0-"})
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "video/mp4")
                self.assertIn(b"moof", body[:65536])
                path = os.path.join(d, "stream.mp4")
                with open(path, "wb") as f:
                    f.write(body)
                codecs = sorted(s["codec_name"] for s in probe(path))
                self.assertEqual(codecs, ["aac", "h264"])
                expected = os.path.join(d, "expected.mkv")
                tool("export", self.path_of(relative), "--from", "20", "-o", expected)
                self.assertEqual(len(frame_checksums(path)), len(frame_checksums(expected)))
                # The pictures keep their times: the sound's encoder shifts nothing.
                self.assertEqual(video_times(path), video_times(expected))
                if relative != "cam2/sample-h265.qrd":
                    # H.264 is copied: the very same pictures.
                    self.assertEqual(frame_checksums(path), frame_checksums(expected))

    def test_several_clients_at_once(self):
        results = {}

        def fetch(n, path):
            results[n] = self.served.get(path)[0]

        rids = [r["id"] for r in self.recordings.values()]
        paths = [f"/api/recordings/{rids[n % len(rids)]}/stream?from={n}" for n in range(8)]
        paths += [f"/api/recordings/{rids[n % len(rids)]}/snapshot?at={n}" for n in range(8)]
        paths += ["/api/recordings"] * 4
        threads = [threading.Thread(target=fetch, args=(n, p)) for n, p in enumerate(paths)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=180)
        self.assertEqual(results, {n: 200 for n in range(len(paths))})

    def children(self):
        pid = self.served.process.pid
        found = set()
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found.update(int(c) for c in f.read().split())
        return found

    def test_a_viewer_that_goes_away_frees_its_work(self):
        host, port = self.served.url[len("http://"):].rstrip("/").split(":")
        before = self.children()
        s = socket.socket()
        # A small window: the server's writes block as a paused viewer's do.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect((host, int(port)))
        rid = self.id_of("cam2/sample-h265.qrd")
        s.sendall(f"GET /api/recordings/{rid}/stream?from=0 HTTP/1.1\r\nHost: x\r\n\r\n".encode())
        self.assertTrue(s.recv(4096).startswith(b"HTTP/1.1 200"))
        deadline = time.monotonic() + 30
        while not (self.children() - before):
            self.assertLess(time.monotonic(), deadline, "no export started")
            time.sleep(0.05)
        time.sleep(0.5)
        self.assertTrue(self.children() - before, "the stream ended before the viewer left")
        s.close()
        deadline = time.monotonic() + 30
        while self.children() - before:
            self.assertLess(time.monotonic(), deadline, "the export still runs")
            time.sleep(0.05)

    def test_a_recording_added_shows_on_reload_and_one_removed_goes(self):
        added = os.path.join(self.served.folder, "cam3", "new.kt7")
        os.makedirs(os.path.dirname(added))
        with open(os.path.join(SAMPLES, "sample.kt7"), "rb") as src, open(added, "wb") as dst:
            dst.write(src.read())
        self.assertIn("cam3/new.kt7", self.served.recordings())
        os.remove(added)
        self.assertNotIn("cam3/new.kt7", self.served.recordings())

    def test_server_never_writes_into_the_folder(self):
        def snapshot_of_folder():
            listing = []
            for top, dirs, files in os.walk(self.served.folder):
                for name in files + dirs:
                    p = os.path.join(top, name)
                    listing.append((p, os.lstat(p).st_mtime_ns))
            return sorted(listing)

        before = snapshot_of_folder()
        self.run_export("cam1/sample.qrd", "from=1&to=3")
        self.served.get(f"/api/recordings/{self.id_of('cam1/sample.qrd')}/snapshot?at=2")
        self.assertEqual(snapshot_of_folder(), before)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
