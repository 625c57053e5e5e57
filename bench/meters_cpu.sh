#!/usr/bin/env bash
# CPU used by the connected, identified window on the "Processor Params" page
# with the meters moving, against lumotune-sim over loopback TCP, on a real
# (virtual) display: Xvfb. Prints each run and the median, as a share of one
# core. Usage: bench/meters_cpu.sh [seconds] [runs] [loudness|params] [settle]
#   loudness: show the "ITU1770 Limiter" tab (loudness bars and histogram)
#   settle: seconds the page runs before the measured ones (default 1); 10
#     leaves out the start, where the markers fall from the top of the bars
#     and the histogram's count line changes with nearly every reading
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
seconds="${1:-60}"
runs="${2:-3}"
tab="${3:-params}"
settle="${4:-1}"
BUILD_TYPE=Release "$root/scripts/build" bench_meters_cpu lumotune-sim >/dev/null
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (apt-get install xvfb)" >&2; exit 2; }
out=$(mktemp)
# A model with the loudness limiter: 30-byte meter records, histogram counting.
"$build/sim/lumotune-sim" --tcp 0 --flags 0x01 > "$out" &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q '^TCP ' "$out" && break; sleep 0.1; done
port=$(awk '/^TCP /{print $2}' "$out")
results=()
for run in $(seq "$runs"); do
  r=$(QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
      "$build/bench/bench_meters_cpu" "$port" "$seconds" "$tab" "$settle")
  echo "run $run: $r % of one core"
  results+=("$r")
done
median=$(printf '%s\n' "${results[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
echo "median of $runs runs of ${seconds} s ($tab, after ${settle} s): $median % of one core"
