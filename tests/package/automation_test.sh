#!/usr/bin/env bash
# Guards the station's timers: the packaged unit template and timer example,
# and the worked week of docs/automation.md, must be units systemd reads
# without a warning, and the commands they and the cron lines hold must put
# the line on a simulated device through a real exporter's input.
# Usage: automation_test.sh DOC PACKAGING_DIR LUMOTUNE_CLI LUMOTUNE_SIM
#        (exit 77: systemd-analyze missing)
set -euo pipefail
doc="$1"; pkg="$2"; cli="$3"; sim="$4"
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze not installed"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
tmp="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"; }
trap cleanup EXIT

# The documentation's blocks marked file=PATH, each into $tmp/doc/<name>.
mkdir -p "$tmp/doc" "$tmp/units"
awk -v out="$tmp/doc" '
  /^```[a-z]+ file=/ { split($0, a, "file="); n = split(a[2], p, "/"); f = out "/" p[n]; next }
  /^```/ { f = ""; next }
  f != "" { print > f }' "$doc"
for f in morning-show regular lumotune-morning-show.timer lumotune-regular.timer lumotune; do
  [ -s "$tmp/doc/$f" ] || fail "docs/automation.md has no block for $f"
done

# The units as installed, the program pointed at the build's.
sed "s|^ExecStart=/usr/bin/lumotune-cli |ExecStart=$cli |" "$pkg/lumotune-input@.service" \
  >"$tmp/units/lumotune-input@.service"
cp "$pkg/lumotune-morning-show.timer" "$tmp/units/"
cp "$tmp/doc/lumotune-regular.timer" "$tmp/units/"
cmp -s <(grep -v '^#' "$pkg/lumotune-morning-show.timer") "$tmp/doc/lumotune-morning-show.timer" ||
  fail "the shipped timer example and the documented one differ"
(cd "$tmp/units" && systemd-analyze verify --man=no \
  ./lumotune-morning-show.timer ./lumotune-regular.timer \
  ./lumotune-input@morning-show.service ./lumotune-input@regular.service) >"$tmp/verify.log" 2>&1 ||
  { cat "$tmp/verify.log"; fail "systemd-analyze verify"; }
[ ! -s "$tmp/verify.log" ] || { cat "$tmp/verify.log"; fail "systemd-analyze verify warns"; }
grep -q '^OnCalendar=Mon..Fri \*-\*-\* 06:00:00$' "$tmp/units/lumotune-morning-show.timer" ||
  fail "the morning show is not on weekdays at 06:00"
grep -q '^OnCalendar=Mon..Fri \*-\*-\* 10:00:00$' "$tmp/units/lumotune-regular.timer" ||
  fail "the regular preset is not back on weekdays at 10:00"

# A simulated device, watched by an exporter with an input.
"$sim" --tcp 0 --latency 0 >"$tmp/sim.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do grep -q '^TCP ' "$tmp/sim.out" && break; sleep 0.1; done
simport="$(awk '/^TCP /{print $2}' "$tmp/sim.out")"
[ -n "$simport" ] || fail "lumotune-sim did not start"
LUMOTUNE_PASSCODE=7391 "$cli" exporter --listen 127.0.0.1:0 --device "a=tcp:127.0.0.1:$simport" \
  --input a=127.0.0.1:0 >"$tmp/exporter.out" 2>"$tmp/exporter.err" &
pids+=($!)
for _ in $(seq 50); do grep -q '^INPUT ' "$tmp/exporter.out" && break; sleep 0.1; done
input="$(awk '/^INPUT /{print $3}' "$tmp/exporter.out")"
[ -n "$input" ] || { cat "$tmp/exporter.err"; fail "the exporter's input did not open"; }

# What the template's ExecStart holds, with each instance's file, as systemd
# would run it: ${VAR} as one word.
exec_line="$(sed -n 's/^ExecStart=//p' "$tmp/units/lumotune-input@.service")"
for instance in morning-show regular; do
  out="$(env -i PATH="$PATH" LUMOTUNE_INPUT="$input" bash -c "
    set -a; . '$tmp/doc/$instance'; set +a
    $(sed 's/\${\([A-Z_]*\)}/"${\1}"/g' <<<"$exec_line")")" ||
    fail "the unit's command for $instance failed: $out"
  [ "$out" = OK ] || fail "the unit's command for $instance answered: $out"
done

# The cron lines' commands: fields after the five times and the user.
grep -E '^[0-9]' "$tmp/doc/lumotune" | while read -r _ _ _ _ _ _ cmd; do
  cmd="${cmd//127.0.0.1:54100/$input}"
  out="$(PATH="$(dirname "$cli"):$PATH" bash -c "$cmd")" || fail "cron command failed: $cmd: $out"
  [ "$out" = OK ] || fail "cron command answered: $out"
done
echo "OK"
