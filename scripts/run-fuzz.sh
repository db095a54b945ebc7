#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder (configured with -DTOLVA_FUZZ=ON).
#   run-fuzz.sh BUILD          each target once over every seed of fuzz/corpus/<target>/: a
#                              regression run that fails when a seed crashes
#   run-fuzz.sh BUILD SECONDS  each target fuzzes for SECONDS, starting from its seeds; what it
#                              finds new goes to BUILD/corpus/<target>/, crashes to
#                              BUILD/artifacts/ (copy a reproducer into the seeds once fixed)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:?usage: run-fuzz.sh BUILD [SECONDS]}
SECONDS_EACH=${2:-0}
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC

failed=0
for seeds in fuzz/corpus/*/; do
    target=$(basename "$seeds")
    binary="$BUILD/fuzz/$target"
    if [ ! -x "$binary" ]; then
        echo "missing fuzz target $binary" >&2
        failed=1
        continue
    fi
    if [ "$SECONDS_EACH" -eq 0 ]; then
        count=$(find "$seeds" -type f | wc -l)
        if find "$seeds" -type f -print0 | xargs -0 "$binary" >"$BUILD/$target.log" 2>&1; then
            echo "$target: $count seeds passed"
        else
            echo "$target: a seed failed, see $BUILD/$target.log" >&2
            tail -n 40 "$BUILD/$target.log" >&2
            failed=1
        fi
    else
        mkdir -p "$BUILD/corpus/$target" "$BUILD/artifacts"
        echo "== $target for $SECONDS_EACH s"
        if ! "$binary" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
            -artifact_prefix="$BUILD/artifacts/$target-" "$BUILD/corpus/$target" "$seeds" \
            >"$BUILD/$target.log" 2>&1; then
            echo "$target: finding, see $BUILD/$target.log and $BUILD/artifacts/" >&2
            tail -n 40 "$BUILD/$target.log" >&2
            failed=1
        else
            grep -E "stat::number_of_executed_units|stat::new_units_added" "$BUILD/$target.log" \
                | tr '\n' ' '
            echo
        fi
    fi
done
exit $failed
