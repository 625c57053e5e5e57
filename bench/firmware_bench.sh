#!/bin/sh
# Programs and verifies a 64 KiB image into lumotune-sim over loopback TCP and
# over a pseudo-terminal throttled to 9600 baud; prints wall time / floor.
# Usage: bench/firmware_bench.sh [build-dir]   (default: build)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target firmware_bench lumotune-sim -j2
bench=$(find "$build" -name firmware_bench -type f -perm -u+x | head -1)
"$bench" tcp
"$bench" pty 9600
