#!/bin/sh
# Builds every benchmark in Release and prints one table of all their results.
set -eu
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=$(for f in bench/bench_*.cpp; do [ -e "$f" ] && basename "$f" .cpp; done)
if [ -z "$targets" ]; then
    echo "no benchmarks under bench/" >&2
    exit 1
fi
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for t in $targets; do
    echo "running $t" >&2
    QT_QPA_PLATFORM=offscreen "$build/bench/$t" --benchmark_format=json --benchmark_out_format=json \
        --benchmark_out="$out/$t.json" "$@" >/dev/null || status=1
done
python3 - "$out" <<'PY'
import glob, json, os, sys
skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
        "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
        "aggregate_name", "aggregate_unit", "error_occurred", "error_message", "label"}
rows = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    try:
        data = json.load(open(path))
    except ValueError:
        rows.append((os.path.basename(path), "unreadable output", ""))
        continue
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            rows.append((b["name"], "ERROR", b.get("error_message", "")))
            continue
        # Complexity rows (BigO, RMS) carry coefficients instead of a time.
        time = "%.3f %s" % (b["real_time"], b.get("time_unit", "ns")) if "real_time" in b else "-"
        counters = []
        for k, v in b.items():
            if k in skip or not isinstance(v, (int, float)):
                continue
            counters.append("%s=%s" % (k, ("%.4g" % v) if isinstance(v, float) else v))
        if b.get("label"):
            counters.append(b["label"])
        rows.append((b["name"], time, "  ".join(counters)))
w0 = max([len("benchmark")] + [len(r[0]) for r in rows])
w1 = max([len("time")] + [len(r[1]) for r in rows])
print("%-*s  %*s  %s" % (w0, "benchmark", w1, "time", "counters"))
for r in rows:
    print("%-*s  %*s  %s" % (w0, r[0], w1, r[1], r[2]))
PY
exit $status
