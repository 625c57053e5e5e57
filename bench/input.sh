#!/bin/sh
# A RadioText line through the exporter's automation input, line in to "OK",
# against the floor of the one block write it becomes (its pauses + its bytes
# on the wire): the device over loopback TCP and over a pseudo-terminal
# throttled to 9600 baud. Prints each run and the median.
# Usage: bench/input.sh [build-dir] [runs]   (default: build, 21 runs)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-21}
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target input_bench lumotune-sim lumotune-cli -j2
bench=$(find "$build" -name input_bench -type f -perm -u+x | head -1)
"$bench" tcp "$runs"
"$bench" pty 9600 "$runs"
