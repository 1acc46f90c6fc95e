"""A build backend (PEP 517) that writes the wheel of this pure-Python
package with the standard library alone: the package is its .py files, and
where the checkout is built, the places of the libraries that its build
made (.built-libraries, which CMake writes), so that the installed package
finds them without LOCALPLAYER_LIBRARY."""

import base64
import hashlib
import io
import sys
import tarfile
import zipfile
from pathlib import Path

NAME = "localplayer"
VERSION = "1.1.0"
SUMMARY = "Surveillance recordings (.qrd, .kt7) through LocalPlayer's C interface, with ctypes"
HERE = Path(__file__).resolve().parent
DIST_INFO = f"{NAME}-{VERSION}.dist-info"
TAG = "py3-none-any"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {VERSION}\n"
            f"Summary: {SUMMARY}\nRequires-Python: >=3.8\n")


def _wheel_file():
    return f"Wheel-Version: 1.0\nGenerator: {NAME} wheel_backend\nRoot-Is-Purelib: true\nTag: {TAG}\n"


def _built_libraries():
    """localplayer/_built.py: the libraries of the build, where there is one."""
    record = HERE / ".built-libraries"
    if not record.exists():
        print("localplayer: no built checkout: the package will look for the library "
              "on the system", file=sys.stderr)
        return {}
    found = {}
    for line in record.read_text().splitlines():
        name, _, path = line.partition("=")
        if name in ("library", "media") and Path(path).exists():
            found[name.upper()] = str(Path(path).resolve())
        elif name in ("library", "media"):
            print(f"localplayer: {path} is not built (yet): left out", file=sys.stderr)
    if not found:
        return {}
    text = '"""The libraries of the build that this package was installed from."""\n\n'
    text += "".join(f"{name} = {path!r}\n" for name, path in sorted(found.items()))
    return {f"{NAME}/_built.py": text.encode()}


def _hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = Path(metadata_directory) / DIST_INFO
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(_metadata())
    (folder / "WHEEL").write_text(_wheel_file())
    return DIST_INFO


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = {}
    for source in sorted((HERE / NAME).glob("*.py")):
        files[f"{NAME}/{source.name}"] = source.read_bytes()
    files.update(_built_libraries())
    files[f"{DIST_INFO}/METADATA"] = _metadata().encode()
    files[f"{DIST_INFO}/WHEEL"] = _wheel_file().encode()
    files[f"{DIST_INFO}/top_level.txt"] = f"{NAME}\n".encode()
    record = "".join(f"{name},{_hash(data)}\n" for name, data in files.items())
    record += f"{DIST_INFO}/RECORD,,\n"
    wheel_name = f"{NAME}-{VERSION}-{TAG}.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files.items():
            wheel.writestr(name, data)
        wheel.writestr(f"{DIST_INFO}/RECORD", record)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{VERSION}"
    sdist_name = f"{base}.tar.gz"
    with tarfile.open(Path(sdist_directory) / sdist_name, "w:gz") as sdist:
        for source in ["pyproject.toml", "wheel_backend.py", *sorted(
                str(p.relative_to(HERE)) for p in (HERE / NAME).glob("*.py"))]:
            sdist.add(HERE / source, arcname=f"{base}/{source}")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        sdist.addfile(info, io.BytesIO(data))
    return sdist_name
