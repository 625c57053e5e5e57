#!/usr/bin/env bash
# CPU and memory of "lumotune-cli exporter" watching N simulated devices over
# loopback TCP (each polled at its meter rate, about 5 replies a second) while
# /metrics is scraped every 5 s. Counts only the exporter's own process.
# Usage: bench/exporter_bench.sh [devices=20] [seconds=60]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
n="${1:-20}"
secs="${2:-60}"
BUILD_TYPE=Release "$root/scripts/build" lumotune-cli lumotune-sim >/dev/null
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

args=()
for i in $(seq "$n"); do
  "$build/sim/lumotune-sim" --tcp 0 >"$work/sim$i" 2>/dev/null &
  pids+=($!)
done
for i in $(seq "$n"); do
  for _ in $(seq 50); do grep -q '^TCP ' "$work/sim$i" && break; sleep 0.1; done
  args+=(--device "site$i=tcp:127.0.0.1:$(awk '/^TCP /{print $2}' "$work/sim$i")")
done
"$build/src/cli/lumotune-cli" exporter --listen 127.0.0.1:0 "${args[@]}" >"$work/exp" 2>"$work/exp.log" &
exp=$!
pids+=($exp)
for _ in $(seq 50); do grep -q '^LISTEN ' "$work/exp" && break; sleep 0.1; done
url="http://$(awk '/^LISTEN /{print $2}' "$work/exp")/metrics"

up() { curl -sf "$url" | grep -c '^lumotune_up{.*} 1$' || true; }
for _ in $(seq 100); do [ "$(up)" -eq "$n" ] && break; sleep 0.2; done
echo "devices up before: $(up) of $n"

ticks() { awk '{print $14 + $15}' "/proc/$exp/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
scrapes=0
end=$(( $(date +%s) + secs ))
while [ "$(date +%s)" -lt "$end" ]; do
  curl -sf -o /dev/null "$url" && scrapes=$((scrapes + 1))
  sleep 5
done
t1=$(ticks); s1=$(date +%s.%N)
echo "devices up after:  $(up) of $n"
awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v n="$n" -v sc="$scrapes" 'BEGIN {
  wall = s1 - s0; cpu = t / hz
  printf "exporter CPU: %.2f s in %.1f s = %.1f%% of one core (%d devices, %d scrapes)\n", cpu, wall, 100 * cpu / wall, n, sc }'
grep -E '^(VmHWM|VmRSS|Threads)' "/proc/$exp/status" | tr -s ' \t' ' '
