"""`pip install ./python` from this built checkout, into a fresh virtual
environment with no package index, finds this build's libraries without
LOCALPLAYER_LIBRARY: the installed package opens a sample and takes a
picture of it, from a folder outside the checkout.

    python_install.py CHECKOUT SCRATCH SAMPLES LIBRARY [MEDIA_LIBRARY]
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

CHECK = """
import sys
import localplayer
from localplayer import _library
library = _library.library()
print(library._name)
with localplayer.Recording(sys.argv[1], tz="UTC") as recording:
    print(recording.start.isoformat())
    if len(sys.argv) > 2:
        print(_library.media()._name)
        print(recording.snapshot("20.5", sys.argv[2]).isoformat(" ", "milliseconds"))
"""


def run(*command, **options):
    done = subprocess.run(command, capture_output=True, text=True, timeout=240, **options)
    if done.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed ({done.returncode}):\n"
                 f"{done.stdout}{done.stderr}")
    return done.stdout


def main(checkout, scratch, samples, library, media=None):
    scratch = Path(scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    venv = scratch / "venv"
    run(sys.executable, "-m", "venv", venv)
    # Nothing from outside: neither an index nor the user's pip settings.
    environment = {k: v for k, v in os.environ.items()
                   if not k.startswith(("LOCALPLAYER_", "PIP_", "PYTHON"))}
    environment.update(PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1",
                       PYTHONDONTWRITEBYTECODE="1")
    run(venv / "bin" / "python", "-m", "pip", "install", "--quiet", "--no-index",
        "--no-build-isolation", Path(checkout) / "python", env=environment)
    (scratch / "check.py").write_text(CHECK)
    arguments = [Path(samples) / "sample.qrd"] + ([scratch / "picture.png"] if media else [])
    lines = run(venv / "bin" / "python", scratch / "check.py", *arguments, env=environment,
                cwd=scratch).splitlines()
    expected = [str(Path(library).resolve()), "2024-01-15T08:00:00+00:00"]
    if media:
        expected += [str(Path(media).resolve()), "2024-01-15 08:00:20.520+00:00"]
    if [str(Path(lines[0]).resolve()), *lines[1:]] != expected:
        sys.exit(f"the installed package loaded or read something else:\n  {lines}\n"
                 f"expected\n  {expected}")
    if media and (scratch / "picture.png").read_bytes()[:4] != b"\x89PNG":
        sys.exit("no PNG written")
    print("the installed package loads " + ", ".join(lines[:1] + lines[2:3]))


if __name__ == "__main__":
    main(*sys.argv[1:])
