#!/usr/bin/env bash
# CPU used by the connected main window on the "Processor Params" page (meter
# poll every ~210 ms, keep-alive) against lumotune-sim over loopback TCP.
# Usage: bench/idle_cpu.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
BUILD_TYPE=Release "$root/scripts/build" bench_idle_cpu lumotune-sim >/dev/null
"$build/sim/lumotune-sim" --tcp 0 > /tmp/idle_cpu_sim.$$ &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -f /tmp/idle_cpu_sim.$$' EXIT
for _ in $(seq 50); do grep -q '^TCP ' /tmp/idle_cpu_sim.$$ && break; sleep 0.1; done
port=$(awk '/^TCP /{print $2}' /tmp/idle_cpu_sim.$$)
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_idle_cpu" "$port" "${1:-10}"
