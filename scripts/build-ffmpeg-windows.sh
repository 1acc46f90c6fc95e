#!/usr/bin/env bash
# Cross-builds FFmpeg's DLLs for 32-bit Windows from Debian's own source
# package, the version of the installed Linux libraries, with only what this
# project uses (LGPL parts only). The result is cached outside any build tree,
# keyed by version and configuration, and its folder is printed on stdout.
#   build-ffmpeg-windows.sh            builds when the cache lacks it
#   build-ffmpeg-windows.sh --print    prints the folder without building
# LOCALPLAYER_FFMPEG_CACHE overrides the cache's parent folder.
set -euo pipefail

triplet=i686-w64-mingw32
# The version pin: the Linux libraries' own source version.
version=$(dpkg-query -W -f='${source:Version}' libavcodec-dev 2>/dev/null || true)
if [ -z "$version" ]; then
    echo "build-ffmpeg-windows.sh: libavcodec-dev is not installed; run scripts/install-deps.sh" >&2
    exit 1
fi
upstream=${version#*:}
upstream=${upstream%%-*}

configure_flags=(
    --enable-cross-compile --arch=x86 --target-os=mingw32 --cross-prefix=$triplet-
    --disable-everything --disable-programs --disable-doc --disable-network
    --disable-autodetect --enable-w32threads --enable-shared --disable-static
    --disable-avdevice --disable-avfilter
    --enable-decoder=h264,hevc,mjpeg,bmp,pcm_s16le,pcm_u8,pcm_mulaw,pcm_alaw
    --enable-parser=h264,hevc,mjpeg
    --enable-encoder=aac,bmp --enable-muxer=mp4,matroska --enable-protocol=file
    --enable-bsf=extract_extradata
    --enable-swscale --enable-swresample
    # The DLLs carry libgcc, so a host needs nothing of the toolchain.
    --extra-ldflags=-static-libgcc
)
key=$(printf '%s\n' "$version" "${configure_flags[@]}" | sha256sum | cut -c1-12)
cache=${LOCALPLAYER_FFMPEG_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/localplayer}
prefix=$cache/ffmpeg-$upstream-$key

if [ "${1:-}" = --print ] || [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "$cache/ffmpeg-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "build-ffmpeg-windows.sh: building FFmpeg $version for $triplet into $prefix" >&2
(
    cd "$work"
    apt-get source -q --only-source "ffmpeg=$version" >&2
    cd ffmpeg-"$upstream"
    ./configure --prefix="$prefix" "${configure_flags[@]}" >&2
    make -j "${LOCALPLAYER_FFMPEG_JOBS:-$(nproc)}" >&2
    rm -rf "$prefix"
    make install >&2
    mkdir -p "$prefix/share/licenses/ffmpeg"
    cp COPYING.LGPLv2.1 LICENSE.md "$prefix/share/licenses/ffmpeg/"
    printf '%s\n' "Debian source package ffmpeg $version" "./configure ${configure_flags[*]}" \
        >"$prefix/share/licenses/ffmpeg/BUILD.txt"
)
touch "$prefix/.complete"
echo "$prefix"
