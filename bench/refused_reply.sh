#!/bin/sh
# What refused (corrupted) replies cost: `lumotune-cli preset list` (login,
# identity, 20 presets, the setup) against lumotune-sim over loopback TCP whose
# first N reply lines carry a wrong checksum; wall time per N.
# Usage: bench/refused_reply.sh [build-dir] [cli-binary]   (default: build, its lumotune-cli)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target lumotune-cli lumotune-sim -j2 >/dev/null
sim=$(find "$build" -name lumotune-sim -type f -perm -u+x | head -1)
cli=${2:-$(find "$build" -name lumotune-cli -type f -perm -u+x | head -1)}
ini=$(mktemp)
out=$(mktemp)
trap 'rm -f "$ini" "$out"; [ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
printf 'corrupted replies  exit  wall s\n'
for n in 0 1 3 5 10; do
  "$sim" --tcp 0 --latency 0 --corrupt "$n" >"$out" 2>&1 &
  pid=$!
  port=""
  while [ -z "$port" ]; do sleep 0.1; port=$(awk '/^TCP/{print $2}' "$out"); done
  start=$(date +%s.%N)
  rc=0
  "$cli" --tcp "127.0.0.1:$port" --ini "$ini" preset list >/dev/null 2>&1 || rc=$?
  end=$(date +%s.%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pid=""
  printf '%17s  %4s  %6.2f\n' "$n" "$rc" "$(echo "$end - $start" | bc)"
done
