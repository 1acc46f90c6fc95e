#!/usr/bin/env bash
# Cross-builds the library and its tests for 32-bit Windows with MinGW-w64
# (FFmpeg's DLLs built once from Debian's source package into a cache),
# writes the pictures that the tests under Wine compare with from the native
# build's FFmpeg, runs every test under Wine on a private X server, then
# builds the example host against the installed tree and plays the sample
# recordings with it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
    ! command -v nasm >/dev/null || [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    scripts/install-deps.sh
fi

jobs=$(nproc)
out=$(realpath -m "${LOCALPLAYER_BUILD_ROOT:-build}")
build=$out/windows

echo "== windows"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLOCALPLAYER_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i686-w64-mingw32.cmake" >/dev/null
cmake --build "$build" -j "$jobs"

# FFmpeg's own pictures of the test recordings, by the native build, and its
# samples with real video, which the Windows host shows in a window.
native=$out/native
if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLOCALPLAYER_WARNINGS_AS_ERRORS=ON >/dev/null
fi
cmake --build "$native" -j "$jobs" --target wine_references samples
"$native/tests/decoder/wine_references" "$build/wine-references"

wine_run=$build/wine-run.sh
xvfb_pid=
stop() {
    "$wine_run" --stop
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop EXIT
# Windows' windows are X windows under Wine: a private server for them.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$display_file")
rm -f "$display_file"
"$wine_run" --prepare
# The example host runs even after a failed test, so one run shows both.
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 || status=$?
scripts/test-examples.sh windows || status=$?
exit "$status"
