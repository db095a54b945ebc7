#!/usr/bin/env bash
# The whole test run: install what is missing, check the formatting, configure, build and run all
# tests. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
JOBS=${JOBS:-$(nproc)}

times=()
stage() {
    local name=$1
    shift
    local start=$SECONDS
    echo "== $name"
    "$@"
    times+=("$(printf '%-12s %4d s' "$name" $((SECONDS - start)))")
}

stage deps ./scripts/install-deps.sh
stage format ./scripts/check-format.sh
stage configure cmake -S . -B "$BUILD" -G Ninja
stage build cmake --build "$BUILD" -j "$JOBS"
stage test ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 600

echo "== stage times"
printf '%s\n' "${times[@]}"
