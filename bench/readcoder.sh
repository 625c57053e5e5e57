#!/bin/sh
# A full "Read Coder" against lumotune-sim over loopback TCP and over a
# pseudo-terminal throttled to 9600 baud; prints wall time / floor (median).
# Usage: bench/readcoder.sh [build-dir] [runs]   (default: build, 5 runs)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${2:-5}
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target readcoder_bench lumotune-sim -j2
bench=$(find "$build" -name readcoder_bench -type f -perm -u+x | head -1)
"$bench" tcp "$runs"
"$bench" pty 9600 "$runs"
