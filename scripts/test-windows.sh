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
cmake --build "$native" -j "$jobs" --target wine_references samples localplayer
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

# localplayer.exe under Wine writes what the native build writes: the same
# snapshot bytes, and an export whose video frames decode to the same
# checksums (the AAC encoder rounds differently on 32-bit x86, so the sound
# is compared by its length).
# A Windows program takes "/..." for an option: host paths go as Z:\...
winpath() { local path=${1//\//\\}; echo "Z:$path"; }
cli_matches_linux() {
    local dir=$build/cli-check sample=$native/samples/sample.qrd at
    rm -rf "$dir" && mkdir -p "$dir"
    for at in 0 10.5 1:14.96; do
        "$wine_run" "$build/bin/localplayer.exe" snapshot "$(winpath "$sample")" --at "$at" -y \
            -o "$(winpath "$dir/windows.bmp")" >/dev/null || return 1
        "$native/bin/localplayer" snapshot "$sample" --at "$at" -y -o "$dir/linux.bmp" >/dev/null
        cmp "$dir/windows.bmp" "$dir/linux.bmp" || return 1
        echo "localplayer.exe snapshot --at $at: the same bytes as on Linux"
    done
    for container in mp4 mkv; do
        "$wine_run" "$build/bin/localplayer.exe" export "$(winpath "$sample")" \
            -o "$(winpath "$dir/windows.$container")" >/dev/null || return 1
        "$native/bin/localplayer" export "$sample" -o "$dir/linux.$container" >/dev/null
        for side in windows linux; do
            ffmpeg -v error -i "$dir/$side.$container" -map 0:v -f framemd5 - | grep -v '^#' \
                >"$dir/$side.$container.video"
            ffprobe -v error -select_streams a -count_packets \
                -show_entries stream=codec_name,sample_rate,channels,nb_read_packets \
                -of compact "$dir/$side.$container" >"$dir/$side.$container.audio"
        done
        diff "$dir/windows.$container.video" "$dir/linux.$container.video" || return 1
        diff "$dir/windows.$container.audio" "$dir/linux.$container.audio" || return 1
        echo "localplayer.exe export to $container: $(wc -l <"$dir/linux.$container.video") video frames with Linux's checksums, $(cat "$dir/linux.$container.audio")"
    done
}
cli_matches_linux || status=$?
exit "$status"
