"""From a seek on the serve page's timeline to the picture there, in headless
Chromium: the page's own clock from the call its click handler makes to the
moment the video element holds the frame at the new time and ends its seek.

    python3 bench/serve_click_browser.py build/native/bin/localplayer build/native/samples HOUR.qrd

HOUR.qrd is a one-hour recording (serve_bench makes one), served beside the
samples. Prints the worst and the mean of ten seeks, each to a time no stream
holds yet, spread over the hour as serve_bench's clicks are."""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "serve"))
os.environ.setdefault("LOCALPLAYER_TOOL", sys.argv[1])
os.environ.setdefault("LOCALPLAYER_SAMPLES", sys.argv[2])

from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

from browser_test import browser  # noqa: E402
from serve_support import Served  # noqa: E402

SEEK = """
const [offset, done] = arguments;
const v = document.querySelector('video');
const start = performance.now();
player.seek(offset);
// Landed: the element has the frame at the new time and no seek under way.
const poll = () => {
  if (player.target === null && !v.seeking && v.readyState >= 2) done(performance.now() - start);
  else setTimeout(poll, 1);
};
poll();
"""


def main():
    tool, samples, hour = sys.argv[1:4]
    served = Served(tool, samples, extra=lambda s: shutil.copy(hour, os.path.join(s.folder, "hour.qrd")))
    try:
        rid = served.recordings()["hour.qrd"]["id"]
        driver = browser(served.root)
        driver.set_script_timeout(60)
        driver.get(f"{served.url}#play={rid}")
        WebDriverWait(driver, 60, 0.05).until(lambda d: d.execute_script(
            "return window.player && player.target === null && document.querySelector('video').readyState >= 2"))
        times = []
        for click in range(10):
            offset = round(((97.3 + click * 613.7) % 3500.0) * 1000)
            times.append(driver.execute_async_script(SEEK, offset) / 1000)
        print(f"click to picture in Chromium, worst of 10: {max(times):.3f} s, mean {sum(times) / 10:.3f} s")
        driver.quit()
    finally:
        served.close()


if __name__ == "__main__":
    main()
