#!/usr/bin/env bash
# Cross-builds the library and its tests for 32-bit Windows with MinGW-w64,
# runs every test under Wine, then builds the example host against the
# installed tree and plays the sample recordings with it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
    [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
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

wine_run=$build/wine-run.sh
trap '"$wine_run" --stop' EXIT
"$wine_run" --prepare
# The example host runs even after a failed test, so one run shows both.
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 || status=$?
scripts/test-examples.sh windows || status=$?
exit "$status"
