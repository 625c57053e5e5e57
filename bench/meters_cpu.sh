#!/usr/bin/env bash
# CPU used by the connected, identified window on the "Processor Params" page
# with the meters moving, against lumotune-sim over loopback TCP, on a real
# (virtual) display: Xvfb. Prints each run and the median, as a share of one
# core. Usage: bench/meters_cpu.sh [seconds] [runs] [loudness|params] [settle] [bus]
#   loudness: show the "ITU1770 Limiter" tab (loudness bars and histogram)
#   settle: seconds the page runs before the measured ones (default 1); 10
#     leaves out the start, where the markers fall from the top of the bars
#     and the histogram's count line changes with nearly every reading
#   bus: each run in its own D-Bus session with the accessibility bus
#     started and Qt's accessibility on, as on a desktop where assistive
#     technology is enabled (also LUMOTUNE_A11Y_BUS=1)
# METERS_BIN=path measures that bench_meters_cpu instead of building this
# tree's (another build of the window against the same simulator).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
seconds="${1:-60}"
runs="${2:-3}"
tab="${3:-params}"
settle="${4:-1}"
bus="${5:-}"
[ "${LUMOTUNE_A11Y_BUS:-0}" = 1 ] && bus=bus
case "$bus" in "" | nobus) bus="" ;; bus) ;; *) echo "5th argument: bus or nobus" >&2; exit 2 ;; esac
if [ -n "${METERS_BIN:-}" ]; then
  BUILD_TYPE=Release "$root/scripts/build" lumotune-sim >/dev/null
  bin="$METERS_BIN"
else
  BUILD_TYPE=Release "$root/scripts/build" bench_meters_cpu lumotune-sim >/dev/null
  bin="$build/bench/bench_meters_cpu"
fi
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (apt-get install xvfb)" >&2; exit 2; }
launcher=/usr/libexec/at-spi-bus-launcher
if [ -n "$bus" ] && ! { command -v dbus-run-session >/dev/null && [ -x "$launcher" ]; }; then
  "$root/scripts/deps" --a11y-bench
fi
out=$(mktemp)
# A model with the loudness limiter: 30-byte meter records, histogram counting.
"$build/sim/lumotune-sim" --tcp 0 --flags 0x01 > "$out" &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q '^TCP ' "$out" && break; sleep 0.1; done
port=$(awk '/^TCP /{print $2}' "$out")
results=()
for run in $(seq "$runs"); do
  if [ -n "$bus" ]; then
    # The launcher owns org.a11y.Bus on the session bus and starts the
    # accessibility bus (and its registry) at once; Qt finds it there. The
    # registry, started by the session bus, may print to our output: only
    # the bench's figure is taken.
    r=$(dbus-run-session -- bash -c '"$1" --launch-immediately >/dev/null 2>&1 & l=$!
        for _ in $(seq 50); do
          dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
          sleep 0.1
        done
        shift
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
          xvfb-run -a -s "-screen 0 1024x768x24" "$@"; s=$?
        kill $l 2>/dev/null; exit $s' bash "$launcher" "$bin" "$port" "$seconds" "$tab" "$settle" |
        grep -E '^[0-9.]+$' | tail -n 1)
  else
    r=$(QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
        "$bin" "$port" "$seconds" "$tab" "$settle")
  fi
  echo "run $run: $r % of one core"
  results+=("$r")
done
median=$(printf '%s\n' "${results[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
echo "median of $runs runs of ${seconds} s ($tab, after ${settle} s${bus:+, accessibility bus}): $median % of one core"
