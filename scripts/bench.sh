#!/usr/bin/env bash
# Builds a Release tree with the benchmarks, runs every benchmark program and
# prints one table of the figures: each benchmark that reports the counters
# `figure` and `target` (in the unit its label names) makes one row. The
# recordings the benchmarks measure are generated into the temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${LOCALPLAYER_BUILD_ROOT:-build}")/bench-release
jobs=${LOCALPLAYER_JOBS:-6}

cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLOCALPLAYER_BUILD_BENCHMARKS=ON \
    -DLOCALPLAYER_BUILD_TESTS=OFF -DLOCALPLAYER_BUILD_TOOLS=ON -DLOCALPLAYER_WARNINGS_AS_ERRORS=ON \
    >/dev/null
cmake --build "$out" -j "$jobs"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for program in "$out"/bench/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")" >&2
    "$program" --benchmark_format=console --benchmark_out_format=json \
        --benchmark_out="$results/$(basename "$program").json" >&2
done

echo
echo "cores: $(nproc)"
printf '| %s | %s | %s | %s |\n' benchmark figure target holds?
printf '|---|---|---|---|\n'
jq -r '.benchmarks[] | select(.figure != null and .target != null)
    | [.name, (.figure * 1000 | round / 1000 | tostring) + " " + (.label // ""),
       (if .target > 0 then (.target | tostring) + " " + (.label // "") else "-" end),
       (if .target <= 0 then "-" elif .figure <= .target then "yes" else "no" end)]
    | "| " + join(" | ") + " |"' "$results"/*.json
