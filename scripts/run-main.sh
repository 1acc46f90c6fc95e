#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what is missing, builds the
# library, the command-line player and the sample recordings, then shows a
# sample with its timeline and plays it: in a window, in real time, for a
# few seconds when a display is there, else at the decoder's fastest speed.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Windows cross build is not needed here; LOCALPLAYER_SKIP_WINDOWS=0 asks for it.
LOCALPLAYER_SKIP_WINDOWS=${LOCALPLAYER_SKIP_WINDOWS:-1} scripts/install-deps.sh

build=${LOCALPLAYER_BUILD_DIR:-build}
generator=()
if [ ! -f "$build/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target localplayer samples

sample=$build/samples/sample.qrd
echo
echo "\$ localplayer info --timeline $sample"
"$build/bin/localplayer" info --timeline "$sample"
echo
if [ -n "${DISPLAY:-}" ]; then
    # The keys of ffplay work in the window; q ends early.
    echo "\$ localplayer play --autoexit -t 15 $sample"
    "$build/bin/localplayer" play --autoexit -t 15 "$sample"
else
    echo "\$ localplayer play --speed max $sample"
    "$build/bin/localplayer" play --speed max "$sample"
fi
echo
echo "The samples in a web page, to browse, play and export: localplayer serve $build/samples"
