#!/usr/bin/env bash
# CPU used by WaitForFlag(2000 ms, flag nothing sets) on the real runtime, as a
# fraction of wall time. Usage: bench/wait_cpu.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_TYPE=Release "$root/scripts/build" bench_wait_cpu >/dev/null
"${BUILD_DIR:-$root/build}/bench/bench_wait_cpu" "${1:-5}"
