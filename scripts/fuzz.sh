#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/libfuzzer and runs each for
# SECONDS (default 60), starting from its checked-in corpus fuzz/corpus/<target>.
# fuzz_decoder_calls draws into a window of a private Xvfb of its own.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Inputs found on the way go to build/libfuzzer/corpus/<target>, so the checked-in
# corpus stays as it is; crashes and invariant failures go to
# build/libfuzzer/artifacts/<target>/. FUZZ_FORK=N runs N fuzzing processes per
# target, FUZZ_MAX_LEN sets the longest input (default 65536). Replay a crash with
#   build/libfuzzer/fuzz/<target> build/libfuzzer/artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(fuzz_stream fuzz_key_frame_cache fuzz_player fuzz_decoder_player fuzz_decoder_calls)
max_len=${FUZZ_MAX_LEN:-65536}
fork=()
[ -z "${FUZZ_FORK:-}" ] || fork=(-fork="$FUZZ_FORK")
# Not build/fuzz: that is the fuzz folder of the build tree in build/.
out=${LOCALPLAYER_BUILD_ROOT:-build}/libfuzzer

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is missing (Debian: clang and libclang-rt-14-dev)" >&2
    exit 1
fi

# The library itself carries the coverage instrumentation; the targets add libFuzzer.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLOCALPLAYER_BUILD_TESTS=ON -DLOCALPLAYER_BUILD_TOOLS=OFF -DLOCALPLAYER_INSTALL=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$out" --target "${targets[@]}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
    echo "== $target: $seconds s"
    mkdir -p "$out/corpus/$target" "$out/artifacts/$target"
    # A playback that does not end is reported after 60 s as a time-out.
    "$out/fuzz/$target" "${fork[@]}" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/$target/" \
        "$out/corpus/$target" "fuzz/corpus/$target" || status=$?
done
exit "$status"
