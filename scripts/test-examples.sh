#!/usr/bin/env bash
# Builds the example host (examples/host) against an installed LocalPlayer
# and plays both sample recordings with it to the end.
#   scripts/test-examples.sh           the native library, from build/native
#   scripts/test-examples.sh windows   the cross-built DLLs, from build/windows,
#                                      run under Wine (scripts/test-windows.sh
#                                      builds them and then calls this)
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-native}
jobs=$(nproc)
out=$(realpath -m "${LOCALPLAYER_BUILD_ROOT:-build}")
native=$out/native
host_flags=()
run=()
exe=

ensure_native_build() {
    if [ ! -f "$native/CMakeCache.txt" ]; then
        cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
}

case "$target" in
native)
    ensure_native_build
    cmake --build "$native" -j "$jobs" --target LocalPlayer ZeloDecoder samples
    lib=$native
    ;;
windows)
    lib=$out/windows
    if [ ! -x "$lib/wine-run.sh" ]; then
        echo "no cross build in $lib: run scripts/test-windows.sh" >&2
        exit 1
    fi
    host_flags=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i686-w64-mingw32.cmake")
    run=("$lib/wine-run.sh")
    exe=.exe
    ;;
*)
    echo "usage: $0 [native|windows]" >&2
    exit 2
    ;;
esac

echo "== example host ($target)"
install=$out/$target-install
host=$out/$target-host
rm -rf "$install"
cmake --install "$lib" --prefix "$install" >/dev/null
cmake -S examples/host -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHOST_WARNINGS_AS_ERRORS=ON -DCMAKE_PREFIX_PATH="$install" "${host_flags[@]}" >/dev/null
cmake --build "$host" -j "$jobs"

for sample in sample.qrd sample.kt7; do
    report=$host/${sample}.txt
    "${run[@]}" "$host/play_recording$exe" "$lib/samples/$sample" >"$report"
    frames=$(sed -n 's/^frames //p' "$report")
    progress=$(sed -n 's/^progress reports //p' "$report")
    if [ -z "$frames" ] || [ "$frames" -eq 0 ] || [ "$frames" != "$progress" ]; then
        echo "$sample: unexpected report" >&2
        cat "$report" >&2
        exit 1
    fi
    # Both platforms write the same samples and must report the same of them.
    reference=$out/native-host/${sample}.txt
    if [ "$target" != native ] && [ -f "$reference" ]; then
        diff -u "$reference" "$report"
    fi
    echo "$sample: $frames frames"
done
