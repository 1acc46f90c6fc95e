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
# description of the video, the same snapshot and contact-sheet bytes, and an
# export whose video frames decode to the same checksums (the AAC encoder
# rounds differently on 32-bit x86, so the sound is compared by its length).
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
    "$wine_run" "$build/bin/localplayer.exe" snapshot "$(winpath "$sample")" --sheet \
        "$(winpath "$dir/windows-sheet.bmp")" -y >/dev/null || return 1
    "$native/bin/localplayer" snapshot "$sample" --sheet "$dir/linux-sheet.bmp" -y >/dev/null
    cmp "$dir/windows-sheet.bmp" "$dir/linux-sheet.bmp" || return 1
    echo "localplayer.exe snapshot --sheet: the same bitmap as on Linux"
    for sample in "$native/samples/sample.qrd" "$native/samples/sample-h265.qrd"; do
        "$wine_run" "$build/bin/localplayer.exe" info --json "$(winpath "$sample")" |
            jq -c .video >"$dir/windows.info" || return 1
        "$native/bin/localplayer" info --json "$sample" | jq -c .video >"$dir/linux.info"
        diff "$dir/windows.info" "$dir/linux.info" || return 1
        echo "localplayer.exe info: $(cat "$dir/linux.info"), as on Linux"
    done
    sample=$native/samples/sample.qrd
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

# localplayer.exe play in its Win32 window, read back from the X side: the
# frame the title names is FFmpeg's decoding of it by the native build, space
# pauses, s steps one frame that the window then shows, a resize is followed
# with the picture scaled and bars, q ends, and --autoexit ends at the end.
title_of() { xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p'; }
# Waits up to 60 s until the title matches the pattern.
wait_title() {
    local window=$1 pattern=$2
    for _ in $(seq 600); do
        title_of "$window" | grep -q -- "$pattern" && return 0
        sleep 0.1
    done
    echo "the window's title stays \"$(title_of "$window")\", not $pattern" >&2
    return 1
}
# The window shows the frame at the time its title names (0:10.080), or not;
# with a filter, scaled as FFmpeg scales it, within a limit.
window_shows() {
    local window=$1 at=$2 dir=$3 filter=${4:-null} limit=${5:-}
    "$native/bin/localplayer" snapshot "$native/samples/sample.qrd" --at "$at" -y \
        -o "$dir/$at.bmp" >/dev/null 2>&1 || return 2
    ffmpeg -v error -y -i "$dir/$at.bmp" -vf "$filter" -f rawvideo -pix_fmt rgb24 "$dir/$at.rgb" ||
        return 2
    python3 tests/windows/window_matches.py "$window" "$dir/$at.rgb" $limit
}
wait_end() {
    for _ in $(seq 1200); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$1" 2>/dev/null && wait "$1"
}
play_window_works() {
    local dir=$build/play-check sample window paused stepped player
    sample=$(winpath "$native/samples/sample.qrd")
    rm -rf "$dir" && mkdir -p "$dir"
    "$wine_run" "$build/bin/localplayer.exe" play "$sample" >"$dir/play.out" 2>&1 &
    player=$!
    for _ in $(seq 600); do
        window=$(xdotool search --name '^sample\.qrd  ' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "localplayer.exe play opens no window" >&2; kill "$player"; return 1; }
    xdotool windowfocus --sync "$window"
    wait_title "$window" ' 0:0[1-9]\.' || return 1
    xdotool key space
    wait_title "$window" '(paused)$' || return 1
    sleep 1
    paused=$(title_of "$window" | awk '{print $4}')
    window_shows "$window" "$paused" "$dir" || return 1
    xdotool key s
    for _ in $(seq 600); do
        stepped=$(title_of "$window" | awk '{print $4}')
        [ "$stepped" != "$paused" ] && break
        sleep 0.1
    done
    sleep 1
    window_shows "$window" "$stepped" "$dir" || return 1
    if window_shows "$window" "$paused" "$dir" >/dev/null; then
        echo "after s the window still shows $paused" >&2
        return 1
    fi
    echo "localplayer.exe play: paused at $paused and stepped to $stepped, each as FFmpeg decodes it"
    # The 640x360 picture in a 320x240 window: 320x180 with bars of 30 rows.
    xdotool windowsize "$window" 320 240
    for _ in $(seq 600); do
        xdotool getwindowgeometry "$window" | grep -q 'Geometry: 320x240' && break
        sleep 0.1
    done
    sleep 1
    window_shows "$window" "$stepped" "$dir" 'scale=320:180:flags=area,pad=320:240:0:30' 4 ||
        return 1
    echo "localplayer.exe play: a resized window shows the frame scaled, with bars"
    xdotool key q
    wait_end "$player" || { cat "$dir/play.out" >&2; return 1; }
    grep -q '^quit: ' "$dir/play.out" || return 1
    "$wine_run" "$build/bin/localplayer.exe" play "$sample" --from 1:13 --autoexit \
        >"$dir/autoexit.out" 2>&1 &
    player=$!
    wait_end "$player" || { cat "$dir/autoexit.out" >&2; return 1; }
    grep -q '^end: ' "$dir/autoexit.out" || return 1
    echo "localplayer.exe play: q quits, --autoexit ends at the end"
}
play_window_works || status=$?
exit "$status"
