#!/usr/bin/env bash
# A client's session through the exporter's relay port against the same
# session straight to a device: a full "Read Coder" (lumotune-cli rds read)
# and a 64 KiB firmware update (program and verify), over loopback TCP to two
# identical simulators, one watched by the exporter, one not. Runs alternate
# (direct, relay, direct, ...) so both see the same machine load; prints the
# median wall time of each and relay / direct.
# Usage: bench/relay_bench.sh [read-runs=5] [firmware-runs=3]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
reads="${1:-5}"
flashes="${2:-3}"
BUILD_TYPE=Release "$root/scripts/build" lumotune-cli lumotune-sim >/dev/null
cli="$build/src/cli/lumotune-cli"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

sim() {  # name: starts a simulator, prints its port
  "$build/sim/lumotune-sim" --tcp 0 >"$work/$1" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do grep -q '^TCP ' "$work/$1" && break; sleep 0.1; done
}
sim watched
sim direct
watched="127.0.0.1:$(awk '/^TCP /{print $2}' "$work/watched")"
direct="127.0.0.1:$(awk '/^TCP /{print $2}' "$work/direct")"
"$cli" exporter --listen 127.0.0.1:0 --device "site=tcp:$watched" --relay site=127.0.0.1:0 \
  >"$work/exp" 2>"$work/exp.log" &
pids+=($!)
for _ in $(seq 50); do grep -q '^RELAY ' "$work/exp" && break; sleep 0.1; done
relay="$(awk '/^RELAY /{print $3}' "$work/exp")"
url="http://$(awk '/^LISTEN /{print $2}' "$work/exp")/metrics"
for _ in $(seq 100); do curl -sf "$url" | grep -q '^lumotune_up{.*} 1$' && break; sleep 0.1; done

# 64 KiB of varied bytes as Intel HEX, 16 bytes a record.
awk 'BEGIN {
  for (a = 0; a < 65536; a += 16) {
    line = sprintf("10%04X00", a); sum = 16 + int(a / 256) + a % 256
    for (i = 0; i < 16; i++) { b = ((a + i) * 7 + int((a + i) / 256)) % 256; line = line sprintf("%02X", b); sum += b }
    printf ":%s%02X\r\n", line, (256 - sum % 256) % 256
  }
  printf ":00000001FF\r\n" }' >"$work/fw.hex"

secs() { date +%s.%N; }
run() {  # label target args...: appends the wall time to $work/label
  local label=$1 target=$2
  shift 2
  local t0 t1
  t0=$(secs)
  "$cli" --tcp "$target" "$@" --ini "$work/none.ini" >/dev/null 2>"$work/last.err" ||
    { echo "$label failed:"; cat "$work/last.err"; exit 1; }
  t1=$(secs)
  echo "$t1 - $t0" | bc -l >>"$work/$label"
}
touch "$work/none.ini"
median() { sort -g "$work/$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
report() {  # what direct relay
  local d r
  d=$(median "$2"); r=$(median "$3")
  awk -v w="$1" -v d="$d" -v r="$r" -v n="$(wc -l <"$work/$2")" 'BEGIN {
    printf "%-18s direct %.3f s, relay %.3f s, relay/direct %.3f (%+.1f%%), median of %d\n", w, d, r, r / d, 100 * (r / d - 1), n }'
}

for i in $(seq "$reads"); do
  run read_direct "$direct" rds read "$work/d.rds"
  run read_relay "$relay" rds read "$work/r.rds"
done
cmp -s "$work/d.rds" "$work/r.rds" || echo "NOTE: the two .rds files differ"
report "Read Coder" read_direct read_relay
for i in $(seq "$flashes"); do
  run fw_direct "$direct" firmware update "$work/fw.hex"
  run fw_relay "$relay" firmware update "$work/fw.hex"
done
report "firmware 64 KiB" fw_direct fw_relay
echo "exporter log:"; sed 's/^/  /' "$work/exp.log" | grep -v "relay: client" | head -5
