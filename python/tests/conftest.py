import os
import shutil
import subprocess
import json
import sys
from pathlib import Path

import pytest

CHECKOUT = Path(__file__).resolve().parents[2]
# Importable from the checkout without installing.
sys.path.insert(0, str(CHECKOUT / "python"))


@pytest.fixture(scope="session")
def samples():
    folder = Path(os.environ.get("LOCALPLAYER_SAMPLES", CHECKOUT / "build" / "samples"))
    if not (folder / "sample.qrd").exists():
        pytest.skip(f"no sample recordings in {folder}")
    return folder


@pytest.fixture(scope="session")
def tool():
    """Runs the command-line player, which reads the recordings on its own."""
    path = os.environ.get("LOCALPLAYER_TOOL") or shutil.which("localplayer")
    if path is None and (CHECKOUT / "build" / "bin" / "localplayer").exists():
        path = str(CHECKOUT / "build" / "bin" / "localplayer")
    if path is None:
        pytest.skip("no localplayer tool to compare with")

    def run(*arguments, json_lines=False, binary=False, exit_codes=(0,)):
        done = subprocess.run([path, "--utc", *map(str, arguments)], capture_output=True,
                              timeout=120)
        if done.returncode not in exit_codes:
            raise subprocess.CalledProcessError(done.returncode, done.args, done.stdout,
                                                done.stderr)
        if binary:
            return done.stdout
        text = done.stdout.decode()
        if json_lines:
            return [json.loads(line) for line in text.splitlines() if line.startswith("{")]
        return json.loads(text)

    run.path = path
    return run
