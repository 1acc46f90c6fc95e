#!/usr/bin/env bash
# Builds and runs every test: the native suite on a Release build, the same
# suite under AddressSanitizer with UndefinedBehaviorSanitizer, the threading
# and stress tests under ThreadSanitizer, the example host, a short fuzzing
# run, then the Windows suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
out=${LOCALPLAYER_BUILD_ROOT:-build}

configure_build_test() {
    local dir=$1 type=$2 flags=$3
    shift 3
    echo "== $dir"
    cmake -S . -B "$out/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DLOCALPLAYER_BUILD_BENCHMARKS=ON -DLOCALPLAYER_WARNINGS_AS_ERRORS=ON \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
    cmake --build "$out/$dir" -j "$jobs"
    ctest --test-dir "$out/$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
}

# The native suite runs on the Release build that users and packagers make.
configure_build_test native Release ""

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The sanitizer builds give the random-call stress test (label stress) a minute.
export LOCALPLAYER_STRESS_SECONDS=${LOCALPLAYER_STRESS_SECONDS:-60}
configure_build_test asan RelWithDebInfo "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt
# ThreadSanitizer cannot map its shadow memory with the kernel's full
# address-space randomisation; setarch -R turns it off for the test run.
tsan_run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then tsan_run=(setarch "$(uname -m)" -R); fi
echo "== tsan"
cmake -S . -B "$out/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOCALPLAYER_BUILD_TOOLS=OFF \
    -DLOCALPLAYER_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$out/tsan" -j "$jobs"
"${tsan_run[@]}" ctest --test-dir "$out/tsan" --output-on-failure --no-tests=error -j "$jobs" -L 'threading|stress'
unset LOCALPLAYER_STRESS_SECONDS

# A host built against the installed library plays both samples.
scripts/test-examples.sh native

# The four fuzz targets run from their corpus for a while, two processes each,
# within three minutes in all.
FUZZ_FORK=${FUZZ_FORK:-2} scripts/fuzz.sh "${LOCALPLAYER_FUZZ_SECONDS:-45}"

if [ "${LOCALPLAYER_SKIP_WINDOWS:-0}" != 1 ]; then
    scripts/test-windows.sh
fi
