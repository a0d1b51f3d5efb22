#!/bin/sh
# Builds the fuzz targets in build-fuzz/ with clang and runs each for a while on a copy
# of its seed corpus. Fails on the first finding (a crash, a sanitizer report, a broken
# invariant, a leak or a time-out).
#   tests/fuzz/run.sh [seconds per target, default 20] [target ...]
set -eu

SECONDS_EACH=${1:-20}
[ $# -gt 0 ] && shift
TARGETS=${*:-"kanji rules options links urls fetch pagelinks"}

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD="$ROOT/build-fuzz"
JOBS=${JOBS:-2}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug \
    -DGATHRO_BUILD_FUZZ=ON -DGATHRO_BUILD_BENCH=OFF >/dev/null
for t in $TARGETS; do
    cmake --build "$BUILD" -j"$JOBS" --target "fuzz_$t"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/gathro-fuzz-run.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
# The targets' scratch folders go there too, so a crash leaves nothing behind.
export TMPDIR="$WORK"
FINDINGS="$BUILD/findings"

# Leaks: the suppressions name only what Qt's system libraries keep by design.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

status=0
for t in $TARGETS; do
    corpus="$WORK/corpus-$t"
    mkdir -p "$corpus"
    cp "$ROOT/tests/fuzz/corpus/$t"/* "$corpus"/
    echo "== fuzz_$t: $SECONDS_EACH s"
    if ! (cd "$WORK" && "$BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" \
            -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$WORK/" "$corpus" 2>"$WORK/fuzz_$t.log"); then
        tail -n 60 "$WORK/fuzz_$t.log"
        for a in "$WORK"/crash-* "$WORK"/leak-* "$WORK"/timeout-* "$WORK"/oom-*; do
            [ -e "$a" ] || continue
            mkdir -p "$FINDINGS"
            cp "$a" "$FINDINGS/"
            echo "finding: $FINDINGS/$(basename "$a") (replay: $BUILD/tests/fuzz/fuzz_$t <file>)"
            od -A d -c "$a" | head -n 20
        done
        status=1
    else
        grep -E "^(stat::number_of_executed_units|Done)" "$WORK/fuzz_$t.log" || tail -n 3 "$WORK/fuzz_$t.log"
    fi
done
exit $status
