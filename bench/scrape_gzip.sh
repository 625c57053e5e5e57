#!/usr/bin/env bash
# Size and time of one /metrics answer, plain and gzip-compressed, for many
# devices. Usage: bench/scrape_gzip.sh [devices] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_TYPE=Release "$root/scripts/build" bench_scrape_gzip >/dev/null
"${BUILD_DIR:-$root/build}/bench/bench_scrape_gzip" "${1:-200}" "${2:-21}"
