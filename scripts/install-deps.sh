#!/usr/bin/env bash
# Installs every Debian package the project needs, when it is missing.
set -euo pipefail

native=(cmake g++ make ninja-build pkg-config jq libgtest-dev libgmock-dev libbenchmark-dev
        libcli11-dev nlohmann-json3-dev clang-format clang libclang-rt-14-dev
        libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev libsdl2-dev
        libx11-dev libxext-dev ffmpeg xvfb xdotool x11-utils python3-pytest python3-numpy python3-venv lld llvm
        libcpp-httplib-dev chromium chromium-driver python3-selenium help2man)
windows=(g++-mingw-w64-i686 googletest wine wine32:i386 nasm dpkg-dev)

missing() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed' ||
            echo "$pkg"
    done
}

sudo_() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

want=("${native[@]}")
if [ "${LOCALPLAYER_SKIP_WINDOWS:-0}" != 1 ]; then
    want+=("${windows[@]}")
    dpkg --print-foreign-architectures | grep -qx i386 || sudo_ dpkg --add-architecture i386
fi
# The Windows build cross-compiles FFmpeg from Debian's own source package,
# which apt-get source fetches through a deb-src entry beside the deb ones.
add_source_entries() {
    local list=/etc/apt/sources.list.d/localplayer-deb-src.sources
    if [ -f "$list" ] || [ -f "${list%.sources}.list" ]; then return 0; fi
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | sudo_ tee "$list" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            sudo_ tee "${list%.sources}.list" >/dev/null
    fi
    sources_added=1
}
sources_added=0
if [ "${LOCALPLAYER_SKIP_WINDOWS:-0}" != 1 ]; then
    add_source_entries
fi

mapfile -t need < <(missing "${want[@]}")
if [ "${#need[@]}" -gt 0 ]; then
    echo "Installing: ${need[*]}"
    sudo_ apt-get -o DPkg::Lock::Timeout=900 update -q
    sources_added=0
    sudo_ env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q "${need[@]}"
fi
if [ "$sources_added" = 1 ]; then
    sudo_ apt-get -o DPkg::Lock::Timeout=900 update -q
fi
