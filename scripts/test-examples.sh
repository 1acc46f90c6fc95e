#!/usr/bin/env bash
# Builds the example hosts against an installed LocalPlayer and plays the
# sample recordings with them to the end: the C++ host (examples/host) and
# the C host (examples/c-host), which on Windows is built twice, with MinGW
# and for Microsoft's ABI with clang and lld-link against LocalPlayer.lib.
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

# Two reports of one sample agree; only a build with the media libraries
# encodes the samples' video, the others make it up, so its size may differ.
same_report() {
    diff -u <(grep -v '^video bytes ' "$1") <(grep -v '^video bytes ' "$2")
}

echo "== example host ($target)"
install=$out/$target-install
host=$out/$target-host
rm -rf "$install"
cmake --install "$lib" --prefix "$install" >/dev/null
cmake -S examples/host -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHOST_WARNINGS_AS_ERRORS=ON -DCMAKE_PREFIX_PATH="$install" "${host_flags[@]}" >/dev/null
cmake --build "$host" -j "$jobs"

for sample in sample.qrd sample-h265.qrd sample.kt7; do
    report=$host/${sample}.txt
    "${run[@]}" "$host/play_recording$exe" "$lib/samples/$sample" >"$report"
    frames=$(sed -n 's/^frames //p' "$report")
    progress=$(sed -n 's/^progress reports //p' "$report")
    if [ -z "$frames" ] || [ "$frames" -eq 0 ] || [ "$frames" != "$progress" ]; then
        echo "$sample: unexpected report" >&2
        cat "$report" >&2
        exit 1
    fi
    # Both platforms write the same layout and must report the same of it.
    reference=$out/native-host/${sample}.txt
    if [ "$target" != native ] && [ -f "$reference" ]; then
        same_report "$reference" "$report"
    fi
    echo "$sample: $frames frames"
done

# The C host: C99 through localplayer.h alone, and the same totals as the C++ host.
check_c_host() {
    local name=$1 sample=$2 report
    report=$host/${name}-${sample}.txt
    shift 2
    "$@" "$lib/samples/$sample" >"$report"
    if ! grep -qx 'end reports 1' "$report" ||
        [ "$(sed -n 's/^frames //p' "$report")" != "$(sed -n 's/^progress reports //p' "$report")" ] ||
        [ "$(sed -n 's/^frames //p' "$report")" != "$(sed -n 's/^frames //p' "$host/${sample}.txt")" ]; then
        echo "$name, $sample: unexpected report" >&2
        cat "$report" >&2
        exit 1
    fi
    # Every C host reports the same of the same samples.
    if [ "$name" != c-host ] && [ -f "$out/native-host/c-host-${sample}.txt" ]; then
        same_report "$out/native-host/c-host-${sample}.txt" "$report"
    fi
    echo "$name, $sample: $(sed -n 's/^frames //p' "$report") frames, one end report"
}

c_flags=(-std=c99 -Wall -Wextra -Wpedantic -Werror)
case "$target" in
native)
    cc "${c_flags[@]}" examples/c-host/main.c -o "$host/c-host" -pthread -Wl,-rpath,"$install/lib" \
        $(PKG_CONFIG_PATH=$install/lib/pkgconfig pkg-config --cflags --libs localplayer)
    for sample in sample.qrd sample-h265.qrd sample.kt7; do check_c_host c-host "$sample" "$host/c-host"; done

    # The Python package, installed from the built checkout into a virtual
    # environment with no package index, runs the session of docs/python.md
    # with the build's libraries, which it finds by itself.
    venv=$host/venv
    rm -rf "$venv"
    python3 -m venv "$venv"
    PIP_CONFIG_FILE=/dev/null "$venv/bin/pip" install --quiet --no-index ./python
    sed -n '/^```pycon$/,/^```$/p' docs/python.md | sed '1d;$d' |
        sed "s|build/samples/|$lib/samples/|g; s|build/snapshot|$host/snapshot|g" >"$host/session.txt"
    (cd "$host" && env -u LOCALPLAYER_LIBRARY -u LOCALPLAYER_MEDIA_LIBRARY PYTHONDONTWRITEBYTECODE=1 \
        "$venv/bin/python" -m doctest session.txt)
    echo "python: the session of docs/python.md runs as shown"
    ;;
windows)
    # MinGW, with the compiler's runtime linked in.
    mkdir -p "$host/c-host-mingw"
    i686-w64-mingw32-gcc-posix "${c_flags[@]}" examples/c-host/main.c -I"$install/include" \
        "$install/lib/libLocalPlayer.dll.a" -static -o "$host/c-host-mingw/c-host.exe"
    cp "$install"/bin/*.dll "$host/c-host-mingw/"
    for sample in sample.qrd sample-h265.qrd sample.kt7; do
        check_c_host c-host-mingw "$sample" "${run[@]}" "$host/c-host-mingw/c-host.exe"
    done

    # Microsoft's ABI without Microsoft's tools: no C library headers, import
    # libraries of the C runtime and the kernel made from the host's own lists,
    # and of LocalPlayer only LocalPlayer.lib.
    msvc=$host/c-host-msvc
    mkdir -p "$msvc"
    dlltool=$(command -v llvm-dlltool || command -v llvm-dlltool-14)
    "$dlltool" -m i386 -d examples/c-host/msvc/msvcrt.def -l "$msvc/msvcrt.lib"
    "$dlltool" -m i386 -k -d examples/c-host/msvc/kernel32.def -l "$msvc/kernel32.lib"
    msvc_cc=(clang --target=i686-pc-windows-msvc -ffreestanding "${c_flags[@]}")
    "${msvc_cc[@]}" -DHOST_HANDWRITTEN_CRT -I"$install/include" -c examples/c-host/main.c \
        -o "$msvc/main.obj"
    "${msvc_cc[@]}" -c examples/c-host/msvc/entry.c -o "$msvc/entry.obj"
    lld-link /nologo /subsystem:console /entry:mainCRTStartup /nodefaultlib \
        /out:"$msvc/c-host.exe" "$msvc/main.obj" "$msvc/entry.obj" \
        "$install/lib/LocalPlayer.lib" "$msvc/msvcrt.lib" "$msvc/kernel32.lib"
    cp "$install"/bin/*.dll "$msvc/"
    for sample in sample.qrd sample-h265.qrd sample.kt7; do
        check_c_host c-host-msvc "$sample" "${run[@]}" "$msvc/c-host.exe"
    done

    # A host with a window of its own shows the native build's sample (real
    # video) for a few seconds; its window, read back, shows the picture.
    if [ -f "$native/samples/sample.qrd" ] && [ -n "${DISPLAY:-}" ]; then
        win32=$host/win32-host
        cmake -S examples/win32-host -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DHOST_WARNINGS_AS_ERRORS=ON -DCMAKE_PREFIX_PATH="$install" "${host_flags[@]}" >/dev/null
        cmake --build "$win32" -j "$jobs" >/dev/null
        rm -f "$win32/window.bmp"
        "${run[@]}" "$win32/win32_host.exe" "$native/samples/sample.qrd" --seconds 3 \
            --screenshot "$win32/window.bmp"
        brightness=$(ffmpeg -v error -i "$win32/window.bmp" \
            -vf "crop=iw/2:ih/2,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" \
            -f null - | sed -n 's/^lavfi.signalstats.YAVG=//p' | cut -d. -f1)
        if [ -z "$brightness" ] || [ "$brightness" -lt 30 ]; then
            echo "win32-host: the window shows no picture (mean brightness ${brightness:-none})" >&2
            exit 1
        fi
        echo "win32-host, sample.qrd: the window shows the picture (mean brightness $brightness)"
    fi
    ;;
esac
