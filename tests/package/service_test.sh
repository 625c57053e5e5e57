#!/usr/bin/env bash
# Guards the exporter's service unit: hardening that slips (systemd's own
# exposure figure above 2.0), a unit systemd would warn about, or hardening
# that takes away what the exporter needs (serial ports through the dialout
# group, TCP/UDP to the devices, its listening ports).
# Usage: service_test.sh UNIT LUMOTUNE_CLI    (exit 77: systemd-analyze missing)
set -euo pipefail
unit="$1"
cli="$2"
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze not installed"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# What the exporter needs stays allowed.
grep -qx 'SupplementaryGroups=dialout' "$unit" || fail "serial ports need the dialout group"
! grep -Eq '^(PrivateDevices|PrivateNetwork)=(yes|true|1)$' "$unit" ||
  fail "PrivateDevices/PrivateNetwork would take away the serial ports or the network"
if grep -Eq '^DevicePolicy=(closed|strict)$' "$unit"; then
  for dev in ttyS ttyUSB ttyACM; do
    grep -Eq "^DeviceAllow=char-$dev rw" "$unit" || fail "serial devices $dev not allowed"
  done
fi
grep -Eq '^RestrictAddressFamilies=.*AF_INET( |$)' "$unit" &&
  grep -Eq '^RestrictAddressFamilies=.*AF_INET6( |$)' "$unit" || fail "TCP/UDP not allowed"

if systemd-analyze --help | grep -q -- '--offline'; then
  systemd-analyze security --offline=true "$unit" >"$tmp/security.log" 2>&1 ||
    { cat "$tmp/security.log"; fail "systemd-analyze security"; }
  figure="$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$tmp/security.log")"
  echo "exposure: $figure"
  [ -n "$figure" ] || { cat "$tmp/security.log"; fail "no exposure figure"; }
  awk -v f="$figure" 'BEGIN { exit !(f <= 2.0) }' ||
    { grep '✗' "$tmp/security.log" || true; fail "exposure $figure above 2.0"; }
else
  echo "systemd-analyze has no --offline: exposure not checked"
fi

# systemd reads the unit without a warning (the program path pointed at the
# build's, which the check wants to exist; manual pages are not installed here).
sed "s|^ExecStart=/usr/bin/lumotune-cli |ExecStart=$cli |" "$unit" >"$tmp/lumotune-exporter.service"
systemd-analyze verify --man=no "$tmp/lumotune-exporter.service" >"$tmp/verify.log" 2>&1 ||
  { cat "$tmp/verify.log"; fail "systemd-analyze verify"; }
[ ! -s "$tmp/verify.log" ] || { cat "$tmp/verify.log"; fail "systemd-analyze verify warns"; }
echo "OK"
