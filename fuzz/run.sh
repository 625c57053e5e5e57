#!/usr/bin/env bash
# Builds the fuzz targets, runs each for a number of inputs (or until a time
# cap), merges what adds coverage into fuzz/corpus/<target>/ and prints one
# table row per target: inputs, inputs per second, corpus, peak memory.
#
# Usage: fuzz/run.sh [-n INPUTS] [-t SECONDS] [-j PARALLEL] [-x] [target ...]
#   -n  inputs per target (default 10000000)
#   -t  time cap per target in seconds (default 5400)
#   -j  targets run at the same time (default 1)
#   -x  measure only: the corpus is read, never changed
#       (inputs per second alone: fuzz/run.sh -x -t 30)
#   targets: replies firmware inifiles sim (default: all four)
# Findings (crash-*, timeout-*, oom-*) are left in build-fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=10000000
cap=5400
par=1
merge=1
while getopts "n:t:j:x" o; do
  case $o in
    n) runs=$OPTARG ;;
    t) cap=$OPTARG ;;
    j) par=$OPTARG ;;
    x) merge=0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(replies firmware inifiles sim)

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMOTUNE_FUZZ=ON -DLUMOTUNE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target lumo_fuzzers -j"$(nproc)" >/dev/null
mkdir -p "$build/findings"

# The targets keep their objects between inputs on purpose: no leak checks.
export ASAN_OPTIONS="malloc_context_size=0:detect_leaks=0"

one() {
  local t=$1 out="$build/run-$1" extra=()
  # Real inputs of these kinds stay well below 4 KiB.
  case $t in replies | inifiles) extra+=(-max_len=4096) ;; esac
  [ "$t" = inifiles ] && extra+=(-dict="$root/fuzz/inifiles.dict")
  rm -rf "$out" && mkdir -p "$out/new"
  (cd "$build/findings" &&
    nice -n 19 "$build/fuzz/fuzz_$t" -runs="$runs" -max_total_time="$cap" -timeout=10 \
      -rss_limit_mb=2048 -detect_leaks=0 -print_final_stats=1 "${extra[@]}" \
      "$out/new" "$root/fuzz/corpus/$t" >"$out/log" 2>&1) || true
  # Minimise: keep only the inputs that add coverage, old and new together.
  mkdir -p "$out/min"
  if [ "$merge" = 1 ] && "$build/fuzz/fuzz_$t" -merge=1 "$out/min" "$root/fuzz/corpus/$t" "$out/new" \
    >"$out/merge.log" 2>&1 && [ -n "$(ls -A "$out/min")" ]; then
    rm -rf "$root/fuzz/corpus/$t" && cp -r "$out/min" "$root/fuzz/corpus/$t"
  fi
  local n s rss files kb
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log")
  s=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$out/log")
  files=$(find "$root/fuzz/corpus/$t" -type f | wc -l)
  kb=$(du -sk --apparent-size "$root/fuzz/corpus/$t" | cut -f1)
  local crash
  crash=$(grep -cE "^(==[0-9]+==ERROR|SUMMARY: |.*deadly signal|ALARM: )" "$out/log" || true)
  printf '| `fuzz_%s` | %s | %s | %s files, %s KB | %s MB | %s |\n' \
    "$t" "${n:-?}" "${s:-?}" "$files" "$kb" "${rss:-?}" "$([ "$crash" = 0 ] && echo none || echo "see $out/log")"
}

echo "| target | inputs | inputs/s | corpus | peak memory | findings |"
echo "|---|---|---|---|---|---|"
running=0
for t in "${targets[@]}"; do
  one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$par" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
