"""The serve page end to end in headless Chromium (Debian's chromium, driven by
chromedriver through Selenium): what a viewer sees, read back from the page."""
import base64
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from serve_support import Served

TOOL = os.environ["LOCALPLAYER_TOOL"]
SAMPLES = os.environ["LOCALPLAYER_SAMPLES"]
SHOTS = os.environ.get("LOCALPLAYER_SCREENSHOTS", tempfile.gettempdir())
ENV = dict(os.environ, TZ="UTC")
WAIT = 60  # seconds; generous, as on a loaded machine
FIRST_MS = 1705305600000  # 2024-01-15 08:00:00 UTC, the samples' first frame


def browser(downloads):
    options = Options()
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--autoplay-policy=no-user-gesture-required", "--window-size=1400,1000",
                 "--no-proxy-server"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="serve-chromium-"))
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def rgb(png_path):
    """The picture's pixels as FFmpeg decodes the file: width, height, RGB bytes."""
    streams = json.loads(subprocess.run(["ffprobe", "-v", "error", "-of", "json", "-show_streams", png_path],
                                        check=True, capture_output=True, text=True).stdout)["streams"]
    w, h = streams[0]["width"], streams[0]["height"]
    data = subprocess.run(["ffmpeg", "-v", "error", "-i", png_path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          check=True, capture_output=True).stdout
    return w, h, data


def worst_block(a, b, w, h, size=16):
    """The largest mean difference over blocks of size x size pixels."""
    worst = 0.0
    for by in range(0, h - size + 1, size):
        for bx in range(0, w - size + 1, size):
            total = 0
            for y in range(by, by + size):
                row = (y * w + bx) * 3
                total += sum(abs(p - q) for p, q in zip(a[row:row + size * 3], b[row:row + size * 3]))
            worst = max(worst, total / (size * size * 3))
    return worst


class ServePageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.served = Served(TOOL, SAMPLES)
        cls.ids = {p: r["id"] for p, r in cls.served.recordings().items()}
        cls.work = tempfile.mkdtemp(prefix="serve-page-")
        cls.downloads = os.path.join(cls.work, "downloads")
        os.makedirs(cls.downloads)
        os.makedirs(SHOTS, exist_ok=True)
        cls.driver = browser(cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.served.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def until(self, script, what):
        return WebDriverWait(self.driver, WAIT, 0.05).until(lambda d: d.execute_script(script), what)

    def open_player(self, relative, stamp):
        # A fresh page: a change of the address's fragment alone keeps the page.
        self.driver.get("about:blank")
        self.driver.get(f"{self.served.url}#play={self.ids[relative]}&t={stamp}")
        self.until("return window.player && window.player.target === null && "
                   "document.querySelector('video').readyState >= 2 && !document.querySelector('video').seeking",
                   "the player shows its first picture")

    def shown(self):
        """The frame in the video element drawn into a canvas, and its offset after the first frame."""
        data, offset = self.driver.execute_script("""
            const v = document.querySelector('video');
            const c = document.createElement('canvas');
            c.width = v.videoWidth; c.height = v.videoHeight;
            c.getContext('2d').drawImage(v, 0, 0);
            return [c.toDataURL('image/png'), Number(document.querySelector('.clock').dataset.offset)];""")
        path = os.path.join(SHOTS, f"canvas-{offset}.png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data.split(",", 1)[1]))
        return rgb(path), offset

    def reference(self, relative, offset_ms):
        path = os.path.join(self.work, f"reference-{time.monotonic_ns()}.png")
        subprocess.run([TOOL, "snapshot", os.path.join(self.served.folder, relative), "--at",
                        f"{offset_ms / 1000:.3f}", "-o", path], env=ENV, check=True, capture_output=True)
        return rgb(path)

    def assert_frame(self, relative, picture, offset, limit):
        w, h, pixels = picture
        rw, rh, right = self.reference(relative, offset)
        _, _, wrong = self.reference(relative, offset + 40)
        self.assertEqual((w, h), (rw, rh))
        # The clock burnt into the picture tells neighbouring frames apart.
        self.assertLess(worst_block(pixels, right, w, h), limit)
        self.assertGreater(worst_block(pixels, wrong, w, h), limit)

    def test_1_library_lists_the_samples_with_their_timelines(self):
        d = self.driver
        d.get(self.served.url)
        self.until("return document.querySelectorAll('.card img').length === 3 && "
                   "[...document.querySelectorAll('.card img')].every((i) => i.complete && i.naturalWidth > 0)",
                   "three cards with their thumbnails")
        names = [e.text for e in d.find_elements(By.CSS_SELECTOR, ".card .name")]
        self.assertEqual(names, ["sample.qrd", "sample-h265.qrd", "sample.kt7"])
        folders = [e.text for e in d.find_elements(By.CSS_SELECTOR, ".folder h2")]
        self.assertEqual(folders, ["cam1", "cam2"])
        badges = [e.text for e in d.find_elements(By.CSS_SELECTOR, ".card .badge")]
        self.assertEqual(badges, ["sound"] * 3)
        self.assertIn("2024-01-15 08:00:00", d.find_element(By.CSS_SELECTOR, ".card").text)
        self.assertIn("3 sections, 2 gaps", d.find_element(By.CSS_SELECTOR, ".card").text)
        # The folder's timeline: one lane per folder, its bars drawn.
        lit = d.execute_script("""
            const c = document.querySelector('.overview canvas');
            const g = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0; for (let i = 0; i < g.length; i += 4) if (g[i + 1] > 120 && g[i] < 100) n++;
            return n;""")
        self.assertGreater(lit, 1000)
        d.save_screenshot(os.path.join(SHOTS, "serve-library.png"))
        # Filtering to a range that holds none leaves none.
        d.execute_script("""const [f, t] = document.querySelectorAll('.filters input');
            f.value = '2024-01-16T00:00:00'; t.value = '2024-01-16T01:00:00';
            f.dispatchEvent(new Event('change'));""")
        self.until("return document.querySelectorAll('.card').length === 0", "no cards in the range")

    def test_2_player_plays_and_lands_on_the_frame_snapshot_gives(self):
        self.open_player("cam1/sample.qrd", "2024-01-15T08:00:05.020")
        picture, offset = self.shown()
        # The frame at or after the asked time, as `snapshot --at` takes it.
        self.assertEqual(offset, 5040)
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, ".clock").text, "2024-01-15 08:00:05.040")
        self.assert_frame("cam1/sample.qrd", picture, offset, 24)
        start = self.driver.execute_script("const v = document.querySelector('video'); v.play(); return v.currentTime")
        self.until(f"return document.querySelector('video').currentTime > {start} + 1.5", "the video's time advances")
        self.driver.save_screenshot(os.path.join(SHOTS, "serve-player.png"))
        self.driver.execute_script("document.querySelector('video').pause()")

    def test_3_clicking_the_timeline_seeks_there(self):
        self.open_player("cam1/sample.qrd", "2024-01-15T08:00:01.000")
        canvas = self.driver.find_element(By.CSS_SELECTOR, ".timeline canvas")
        x = self.driver.execute_script(f"return player.timeline.toX({FIRST_MS} + 62500)")
        ActionChains(self.driver).move_to_element_with_offset(canvas, x - canvas.size["width"] / 2, 10).click().perform()
        self.until("return player.target === null && player.streamStart > 50000 && "
                   "!document.querySelector('video').seeking", "the seek lands")
        picture, offset = self.shown()
        self.assertAlmostEqual(offset, 62500, delta=2 * 150)  # within a pixel or two of the click
        clock = self.driver.find_element(By.CSS_SELECTOR, ".clock").text
        self.assertEqual(clock, time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime((FIRST_MS + offset) // 1000))
                         + f".{offset % 1000:03d}")
        self.assert_frame("cam1/sample.qrd", picture, offset, 24)
        # The address keeps the moment; opened again, it shows the same frame.
        url = self.driver.current_url
        self.assertIn("t=" + clock.replace(" ", "T"), url)
        self.driver.get("about:blank")
        self.driver.get(url)
        self.until("return window.player && player.target === null && document.querySelector('video').readyState >= 2",
                   "the link opens")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, ".clock").text, clock)

    def test_3_a_seek_back_past_what_the_stream_buffered_lands(self):
        # Opened late, the stream fills the rest of the recording, more than
        # the page keeps ahead; the stream of a seek back must not wait on it.
        self.open_player("cam1/sample.qrd", "2024-01-15T08:00:40.000")
        self.until("const b = document.querySelector('video').buffered; "
                   "return b.length > 0 && b.end(b.length - 1) > 72", "the stream fills to the end")
        # Nothing is buffered at 5 s yet, so a stream from there has nothing ahead.
        self.assertEqual(self.driver.execute_script("return player.feed.aheadS(5)"), 0)
        self.driver.execute_script("player.seek(5000)")
        self.until("return player.target === null && !document.querySelector('video').seeking", "the seek lands")
        picture, offset = self.shown()
        self.assertEqual(offset, 5000)
        self.assert_frame("cam1/sample.qrd", picture, offset, 24)
        # And the stream goes on filling ahead of the new place, for playing on.
        self.until("const b = document.querySelector('video').buffered; "
                   "for (let i = 0; i < b.length; i++) if (b.start(i) <= 5.5 && b.end(i) >= 5 + 25) return true; "
                   "return false", "the stream fills ahead of the seek")

    def test_3_zoomed_out_the_timeline_spans_the_folder_and_opens_the_others(self):
        listing = self.served.recordings()
        start = min(r["info"]["start"]["unix"] for r in listing.values()) * 1000
        end = max(r["info"]["end"]["unix"] for r in listing.values()) * 1000
        self.open_player("cam1/sample.qrd", "2024-01-15T08:00:01.000")
        body = self.driver.find_element(By.TAG_NAME, "body")
        for _ in range(12):
            body.send_keys("-")
        view = self.driver.execute_script("return player.timeline.view")
        self.assertLessEqual(view["start"], start)
        self.assertGreaterEqual(view["end"], end)
        self.assertLess(view["end"] - view["start"], (end - start) * 1.1 + 2000)  # the folder, not more
        # The axis's labels are local times within the folder's span, in order.
        ticks = self.driver.execute_script("return player.timeline.ticks")
        self.assertGreater(len(ticks), 2)
        for tick in ticks:
            self.assertTrue(view["start"] <= tick["ms"] <= view["end"])
            local = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(tick["ms"] // 1000)) + f".{tick['ms'] % 1000:03d}"
            self.assertIn(tick["label"], local)
        # The folder's other recordings are there, dimmed, in their folder's
        # lane, one row each where they overlap.
        lanes = self.driver.execute_script(
            "return player.timeline.lanes.map((l) => [l.context ? l.label : null, "
            "[...new Set(l.spans.map((s) => s.recording?.path))]])")
        self.assertEqual(sorted(lanes[1:]), [["cam2", ["cam2/sample-h265.qrd"]], ["cam2", ["cam2/sample.kt7"]]])
        self.assertEqual(lanes[0], [None, [None]])
        self.driver.save_screenshot(os.path.join(SHOTS, "serve-player-folder.png"))
        # A click on another recording opens it at the time clicked.
        canvas = self.driver.find_element(By.CSS_SELECTOR, ".timeline canvas")
        x, y, ms = self.driver.execute_script("""
            const t = player.timeline;
            const lane = t.lanes.findIndex((l) => l.spans.some((s) => s.recording?.path === 'cam2/sample.kt7'));
            const s = t.lanes[lane].spans[0], ms = s.start + (s.end - s.start) * 0.4;
            const laneHeight = (t.canvas.clientHeight - 18) / t.lanes.length;
            return [t.toX(ms), 18 + laneHeight * (lane + 0.5), ms];""")
        ActionChains(self.driver).move_to_element_with_offset(
            canvas, x - canvas.size["width"] / 2, y - canvas.size["height"] / 2).click().perform()
        self.until("return window.player && player.r.path === 'cam2/sample.kt7' && player.target === null && "
                   "document.querySelector('video').readyState >= 2 && !document.querySelector('video').seeking",
                   "the other recording opens")
        self.assertIn(f"play={self.ids['cam2/sample.kt7']}&t=", self.driver.current_url)
        picture, offset = self.shown()
        first = self.driver.execute_script("return player.first")
        px = self.driver.execute_script("return player.timeline.msPerPx()")
        self.assertAlmostEqual(first + offset, ms, delta=4 * px + 40)
        clock = self.driver.find_element(By.CSS_SELECTOR, ".clock").text
        self.assertEqual(clock, time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime((first + offset) // 1000))
                         + f".{(first + offset) % 1000:03d}")
        self.assert_frame("cam2/sample.kt7", picture, offset, 24)

    def test_4_keys_step_and_jump(self):
        self.open_player("cam2/sample.kt7", "2024-01-15T08:00:10.000")
        body = self.driver.find_element(By.TAG_NAME, "body")
        body.send_keys("s")
        self.until("return player.target === null && Number(document.querySelector('.clock').dataset.offset) === 10040",
                   "s shows the next frame")
        body.send_keys("\ue014")  # right: 10 s on
        self.until("return player.target === null && Number(document.querySelector('.clock').dataset.offset) === 20040",
                   "right arrow goes 10 s on")
        body.send_keys("m")
        self.assertTrue(self.driver.execute_script("return document.querySelector('video').muted"))

    def wait_download(self, pattern):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            found = [p for p in glob.glob(os.path.join(self.downloads, pattern)) if not p.endswith(".crdownload")]
            if found:
                return found[0]
            time.sleep(0.1)
        self.fail("no download " + pattern)

    def test_5_snapshot_and_export_downloads(self):
        self.open_player("cam1/sample.qrd", "2024-01-15T08:00:12.000")
        self.driver.find_element(By.XPATH, "//button[text()='Snapshot']").click()
        png = self.wait_download("*.png")
        self.assertEqual(rgb(png), self.reference("cam1/sample.qrd", 12000))
        body = self.driver.find_element(By.TAG_NAME, "body")
        body.send_keys("i")
        self.driver.execute_script("player.seek(16000)")
        self.until("return player.target === null", "the seek lands")
        body.send_keys("o")
        self.driver.find_element(By.XPATH, "//button[text()='Export']").click()
        mp4 = self.wait_download("*.mp4")
        expected = os.path.join(self.work, "expected.mp4")
        subprocess.run([TOOL, "export", os.path.join(self.served.folder, "cam1/sample.qrd"), "--from", "12",
                        "--to", "16", "-o", expected], env=ENV, check=True, capture_output=True)

        def checksums(path):
            return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"],
                                  check=True, capture_output=True, text=True).stdout.splitlines()[-100:]

        self.assertEqual(checksums(mp4), checksums(expected))
        self.assertIn("ready", self.driver.find_element(By.CSS_SELECTOR, ".controls").text)

    def test_6_the_h265_sample_plays_transcoded(self):
        self.open_player("cam2/sample-h265.qrd", "2024-01-15T08:00:30.000")
        picture, offset = self.shown()
        self.assertEqual(offset, 30000)
        self.assert_frame("cam2/sample-h265.qrd", picture, offset, 32)
        start = self.driver.execute_script("const v = document.querySelector('video'); v.play(); return v.currentTime")
        self.until(f"return document.querySelector('video').currentTime > {start} + 1.5", "the video's time advances")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
