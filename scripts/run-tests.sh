#!/usr/bin/env bash
# The whole test run: install what is missing, check the formatting, configure, build and run all
# tests. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
JOBS=${JOBS:-$(nproc)}

# The race-detector and fuzz builds keep -O2 but carry line tables only in place of full debug
# information: their reports still name function, file and line, while objects and executables
# shrink to a third and build and link sooner.
SANITIZED_FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG")
# The threaded tests once more, built with the race detector in their own folder: a data race
# fails the run. Only the library and these tests are built there.
TSAN_BUILD=${TSAN_BUILD:-build-tsan}
TSAN_TESTS=(tst_internalobjectsorage tst_loggermanager tst_localizationmanager tst_processingqueue
    tst_workers tst_clientthreads tst_ledgerlyhandlerlife tst_ledgerlycashiers tst_servicelink)
# The fuzz targets, built with clang on a sanitized library, each run once over its seeds.
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
# The two sanitized builds' output and status, written while they run.
SANITIZED_LOGS=$BUILD/sanitized-builds

build_tsan() {
    cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOLVA_SANITIZE=thread \
        "${SANITIZED_FLAGS[@]}" >/dev/null
    cmake --build "$TSAN_BUILD" -j "$JOBS" --target "${TSAN_TESTS[@]}"
}
build_fuzz() {
    cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOLVA_FUZZ=ON \
        "${SANITIZED_FLAGS[@]}" >/dev/null
    cmake --build "$FUZZ_BUILD" -j "$JOBS" --target fuzzers
}
# run-tests.sh --sanitized-builds: both builds, one after the other, at the lowest priority: the
# idle class where the system has it (a task of it runs only on a processor that nothing else
# wants), the lowest niceness besides.
if [ "${1:-}" = "--sanitized-builds" ]; then
    chrt --idle -p 0 $$ >/dev/null 2>&1 || true
    renice -n 19 -p $$ >/dev/null
    for name in tsan fuzz; do
        status=0
        "build_$name" >"$SANITIZED_LOGS/$name.log" 2>&1 || status=$?
        echo "$status" >"$SANITIZED_LOGS/$name.status"
    done
    exit 0
fi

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
# The test build carries no debug information: it would make every test executable some 100 MB
# and its linking the longest part of the run. BUILD_TYPE=RelWithDebInfo restores it.
BUILD_TYPE=${BUILD_TYPE:-Release}
stage configure cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
stage build cmake --build "$BUILD" -j "$JOBS"
# A failed run ends with each failed test's failures and the last lines of its output, so that
# they stand at the end of a long log too.
failed_tests() {
    local dir=$1/Testing/Temporary name
    [ -f "$dir/LastTestsFailed.log" ] || return 0
    echo "== failed tests"
    while IFS=: read -r _ name; do
        name=${name% (*}
        echo "-- $name"
        awk -v t="$name" '$0 ~ ("Testing: " t "$") {on=1; next} on && /^<end of output>/ {exit}
            on' "$dir/LastTest.log" >"$dir/failed-output.txt"
        grep -E -A4 '^(FAIL!|XPASS|QFATAL)' "$dir/failed-output.txt" | head -60 || true
        echo "-- $name: last lines"
        tail -n 25 "$dir/failed-output.txt"
    done <"$dir/LastTestsFailed.log"
}
run_tests() {
    ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 600 || {
        failed_tests "$BUILD"
        return 1
    }
}


# The sanitized builds need nothing of the test stage, and most tests wait on an emulated line or
# a peer rather than compute (the whole test stage keeps two cores about a third busy): the
# builds run beside the tests at the lowest priority, so that they take the processor time the
# tests leave and give it back whenever a test wants it. Each build's stage waits for its end and
# prints its output. A run that stops early ends them too.
rm -rf "$SANITIZED_LOGS"
mkdir -p "$SANITIZED_LOGS"
BUILD=$BUILD JOBS=$JOBS TSAN_BUILD=$TSAN_BUILD FUZZ_BUILD=$FUZZ_BUILD \
    setsid "$PWD/scripts/run-tests.sh" --sanitized-builds </dev/null &
sanitized_pid=$!
trap 'kill -- -"$sanitized_pid" 2>/dev/null || true' EXIT
# Waits for one of the sanitized builds, prints its output and fails as the build did.
sanitized_build() {
    local name=$1
    while [ ! -f "$SANITIZED_LOGS/$name.status" ]; do
        # Gone, or ended and not yet reaped, without having written its status.
        if { [ ! -r "/proc/$sanitized_pid/stat" ] || grep -q '^[0-9]* (.*) Z' \
            "/proc/$sanitized_pid/stat"; } && [ ! -f "$SANITIZED_LOGS/$name.status" ]; then
            echo "the $name build ended without a status" >&2
            return 1
        fi
        sleep 1
    done
    cat "$SANITIZED_LOGS/$name.log"
    return "$(cat "$SANITIZED_LOGS/$name.status")"
}

stage test run_tests

tsan() {
    sanitized_build tsan
    local pattern
    pattern="^($(IFS='|'; echo "${TSAN_TESTS[*]}"))\$"
    TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" \
        ctest --test-dir "$TSAN_BUILD" -R "$pattern" --output-on-failure -j "$JOBS" --timeout 600 \
        --no-tests=error
}
stage tsan tsan

fuzz() {
    sanitized_build fuzz
    ./scripts/run-fuzz.sh "$FUZZ_BUILD"
}
stage fuzz fuzz

echo "== stage times"
printf '%s\n' "${times[@]}"
