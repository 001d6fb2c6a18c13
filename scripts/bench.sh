#!/usr/bin/env bash
# Builds in release mode and runs every benchmark; each prints the peer's
# figure beside ours, and the run ends with one summary table of every row
# that names its peers (label "peer: A,B"): our time, the peer's, the ratio.
#
#   scripts/bench.sh [--filter REGEX] [benchmark options...]
#
# --filter runs a subset: a program whose name matches runs whole, any other
# program runs only its rows that match. KW_BENCH_CPUS (e.g. "2-3") pins the
# programs to those cores with taskset; KW_BENCH_BUILD names an existing
# Release build folder to use instead of build/release. Other options go to every program
# (e.g. --benchmark_repetitions=3; the table shows the median).
set -euo pipefail
cd "$(dirname "$0")/.."

filter=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --filter) filter="$2"; shift 2 ;;
    --filter=*) filter="${1#--filter=}"; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

scripts/setup.sh
build="${KW_BENCH_BUILD:-build/release}"
if [ -z "${KW_BENCH_BUILD:-}" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}"

pin=()
if [ -n "${KW_BENCH_CPUS:-}" ]; then pin=(taskset -c "$KW_BENCH_CPUS"); fi
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  rows=()
  if [ -n "$filter" ] && ! [[ "$name" =~ $filter ]]; then
    # Skip programs with no matching row (the list costs no set-up).
    "$b" --benchmark_list_tests=true --benchmark_filter="$filter" 2>/dev/null | grep -q . || continue
    rows=(--benchmark_filter="$filter")
  fi
  echo "== $name"
  "${pin[@]}" "$b" "${rows[@]}" --benchmark_out="$results/$name.json" --benchmark_out_format=json "${args[@]}"
done

python3 - "$results" <<'PY'
import json, os, re, statistics, sys

scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
rows, labels, order = {}, {}, []
for f in sorted(os.listdir(sys.argv[1])):
    with open(os.path.join(sys.argv[1], f)) as h:
        try:
            data = json.load(h)
        except ValueError:
            continue
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        if name not in rows:
            rows[name] = []
            order.append((f[:-5], name))
        rows[name].append(b["real_time"] * scale[b.get("time_unit", "ns")])
        m = re.search(r"peer: (\S+)", b.get("label", ""))
        if m:
            labels[name] = m.group(1).split(",")

def peer_row(ours, prefix):
    # The peer row is the peer's prefix followed by the longest tail of our
    # own name that makes a row (its arguments, threads, ...).
    parts = ours.split("/")
    for k in range(1, len(parts) + 1):
        candidate = "/".join([prefix] + parts[k:])
        if candidate in rows:
            return candidate
    return None

def show(ns):
    for unit, f in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= f:
            return "%.3g %s" % (ns / f, unit)
    return "%.3g ns" % ns

table = []
for program, name in order:
    for prefix in labels.get(name, []):
        peer = peer_row(name, prefix)
        ours = statistics.median(rows[name])
        if peer is None:
            table.append((program, name, show(ours), prefix + " (not run)", "", ""))
            continue
        theirs = statistics.median(rows[peer])
        table.append((program, name, show(ours), peer, show(theirs), "%.2fx" % (ours / theirs)))
if not table:
    sys.exit(0)
head = ("program", "row", "ours", "peer row", "peer", "ours/peer")
widths = [max(len(r[i]) for r in table + [head]) for i in range(6)]
print("\n== summary (real time per iteration; ratio above 1: ours is slower)")
for r in [head] + table:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
PY
