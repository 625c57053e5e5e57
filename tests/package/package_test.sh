#!/usr/bin/env bash
# Guards the install: a package that lacks a program or a library dependency,
# programs that only run from the build folder, or an installed program that
# writes its settings into /usr/bin.
# Usage: package_test.sh build BUILD_DIR PKG_DIR   makes the package into PKG_DIR
#        package_test.sh check PKG_DIR               runs it from a temporary root
#        package_test.sh lintian PKG_DIR             lintian's verdict on it
# (exit 77: tools missing, test skipped). Three steps, so the slow ones run side by side.
set -euo pipefail
step="$1"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null && continue
  echo "SKIP: $tool not installed (scripts/deps)"
  [ "$step" = build ] && exit 0  # the steps that need the package skip themselves
  exit 77
done
fail() { echo "FAIL: $*"; exit 1; }

if [ "$step" = build ]; then
  rm -rf "$3" && mkdir -p "$3"
  cpack -G DEB --config "$2/CPackConfig.cmake" -B "$3" >"$3/cpack.log" 2>&1 ||
    { cat "$3/cpack.log"; fail "cpack"; }
  exit 0
fi
deb="$(ls "$2"/lumotune_*.deb)" || fail "no package in $2"

if [ "$step" = lintian ]; then
  command -v lintian >/dev/null || { echo "SKIP: lintian not installed"; exit 77; }
  log="$(lintian "$deb" 2>&1)" || true
  echo "$log"
  # Errors and warnings alike; what is meant stands in the package's
  # overrides with its reason. (This build's programs lack the hardening
  # flags of scripts/package: lintian notes that only as information.)
  ! grep -q '^[EW]:' <<<"$log" || fail "lintian reports errors or warnings"
  echo "lintian OK: $(basename "$deb")"
  exit 0
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for lib in libqt6core6 libqt6widgets6 libqt6network6 libqt6serialport6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib"
done

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/lumotune usr/share/applications/lumotune.desktop \
         usr/share/icons/hicolor/scalable/apps/lumotune.svg usr/share/doc/lumotune/copyright \
         usr/share/man/man1/lumotune.1.gz; do
  [ -e "$root/$f" ] || fail "missing $f"
done
# Menus list the entry once, under its one main category.
if command -v desktop-file-validate >/dev/null; then
  out="$(desktop-file-validate "$root/usr/share/applications/lumotune.desktop" 2>&1)" ||
    fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
else
  echo "desktop-file-validate not installed: desktop entry not checked"
fi

# The window's version and help where no display is (SSH, scripts), the same
# version as lumotune-cli's.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
ver="$("${nodisplay[@]}" "$root/usr/bin/lumotune" --version)" || fail "lumotune --version exit $?"
cli_ver="$("$root/usr/bin/lumotune-cli" --version)" || fail "lumotune-cli --version exit $?"
[ "$ver" = "lumotune ${cli_ver#lumotune-cli }" ] || fail "versions: '$ver' and '$cli_ver'"
out="$("${nodisplay[@]}" "$root/usr/bin/lumotune" --help)" || fail "lumotune --help exit $?"
[[ "$out" == Usage:* ]] || fail "lumotune --help: $out"

for prog in lumotune-cli lumotune-sim; do
  out="$("$root/usr/bin/$prog" --help 2>/dev/null)" || fail "$prog --help exit $?"
  [[ "$out" == Usage:* ]] || fail "$prog --help: $out"
  if command -v help2man >/dev/null; then
    [ -s "$root/usr/share/man/man1/$prog.1.gz" ] || fail "missing manual page of $prog"
  fi
done

"$root/usr/bin/lumotune-cli" exporter --help 2>/dev/null | grep -q '^Usage: lumotune-cli exporter' ||
  fail "lumotune-cli exporter --help"

# The exporter service as Debian's exporters come: unit, arguments in
# /etc/default and the owner-only devices file as configuration files, the
# system user made by postinst, and nothing enabled by the package itself.
for f in lib/systemd/system/lumotune-exporter.service etc/default/lumotune-exporter \
         etc/lumotune/devices; do
  [ -e "$root/$f" ] || fail "missing $f"
done
ctl="$tmp/control"
dpkg-deb -e "$deb" "$ctl"
for c in /etc/default/lumotune-exporter /etc/lumotune/devices; do
  grep -qx "$c" "$ctl/conffiles" || fail "$c is not a conffile"
done
[ "$(stat -c %a "$root/etc/lumotune/devices")" = 600 ] || fail "devices file not 0600"
grep -q 'adduser --system' "$ctl/postinst" || fail "postinst makes no system user"
grep -q 'dpkg-statoverride .*lumotune lumotune 0600 /etc/lumotune/devices' "$ctl/postinst" ||
  fail "postinst does not hand the devices file to the service user"
! grep -Eq 'systemctl (enable|start)|deb-systemd-(helper enable|invoke start)' "$ctl/postinst" ||
  fail "postinst enables or starts the service before devices are listed"
# postinst as dpkg runs it at an install and at an upgrade, with this system's
# own adduser, on a copy of /etc in a mount namespace of its own: it makes
# the user once and prints nothing either time. dpkg and systemd are stand-ins.
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  stubs="$tmp/stubs"
  mkdir -p "$stubs"
  cat >"$stubs/dpkg-statoverride" <<EOS
#!/bin/sh
echo "dpkg-statoverride \$*" >>"$tmp/calls"
case "\$1" in --list) [ -e "$tmp/override" ] ;; --update) touch "$tmp/override" ;; esac
EOS
  for s in systemctl deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$s" "$tmp" >"$stubs/$s"
  done
  chmod +x "$stubs"/*
  cp -a /etc "$tmp/etc"
  unshare --mount sh -c '
    mount --make-rprivate / && mount --bind "$1/etc" /etc || exit 9
    PATH="$1/stubs:$PATH" "$2" configure >"$1/postinst.install" 2>&1 || exit 1
    PATH="$1/stubs:$PATH" "$2" configure 1.0.0.0 >"$1/postinst.upgrade" 2>&1 || exit 2
    getent passwd lumotune >"$1/passwd" && id -nG lumotune >"$1/groups"' sh "$tmp" "$ctl/postinst" ||
    fail "postinst ended with $? ($(cat "$tmp"/postinst.* 2>/dev/null))"
  for run in install upgrade; do
    [ ! -s "$tmp/postinst.$run" ] || fail "postinst at $run printed: $(cat "$tmp/postinst.$run")"
  done
  IFS=: read -r _ _ uid _ _ home shell <"$tmp/passwd"
  [ "$uid" -lt 1000 ] && [ "$home" = /nonexistent ] && [[ "$shell" == */nologin ]] ||
    fail "not a system user: $(cat "$tmp/passwd")"
  groups=" $(cat "$tmp/groups") "
  [[ "$groups" == *" lumotune "* && "$groups" == *" dialout "* ]] || fail "groups:$groups"
  [ "$(grep -c -- '--add lumotune lumotune 0600 /etc/lumotune/devices' "$tmp/calls")" = 1 ] ||
    fail "devices file not handed over once: $(cat "$tmp/calls")"
else
  echo "postinst not run: needs root and a mount namespace"
fi

unit="$root/lib/systemd/system/lumotune-exporter.service"
grep -q '^User=lumotune$' "$unit" || fail "the service does not run as lumotune"
grep -q '^EnvironmentFile=-/etc/default/lumotune-exporter$' "$unit" || fail "no /etc/default"
# The unit's command line, with the installed program, on a listed device
# with a relay: it starts, announces both ports and stops on SIGTERM.
exec_line="$(sed -n 's/^ExecStart=//p' "$unit")"
[[ "$exec_line" == "/usr/bin/lumotune-cli exporter --devices /etc/lumotune/devices \$ARGS" ]] ||
  fail "ExecStart: $exec_line"
printf 'site tcp:127.0.0.1:9 relay=127.0.0.1:0\n' >"$tmp/devices"
"$root/usr/bin/lumotune-cli" exporter --devices "$tmp/devices" --listen 127.0.0.1:0 \
  >"$tmp/exp.out" 2>"$tmp/exp.err" &
exp=$!
for _ in $(seq 30); do grep -q '^RELAY site ' "$tmp/exp.out" && break; sleep 0.1; done
kill -TERM "$exp"; wait "$exp" || fail "the exporter did not stop cleanly on SIGTERM"
grep -q '^LISTEN ' "$tmp/exp.out" && grep -q '^RELAY site 127.0.0.1:' "$tmp/exp.out" ||
  fail "the exporter did not announce its ports: $(cat "$tmp/exp.out" "$tmp/exp.err")"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify --root="$root" "$unit" >"$tmp/verify.log" 2>&1 ||
    echo "systemd-analyze verify: $(cat "$tmp/verify.log")"
fi
if command -v help2man >/dev/null; then
  zcat "$root/usr/share/man/man1/lumotune-cli.1.gz" | grep -q '^\.SH RELAY' ||
    fail "the manual page of lumotune-cli does not describe the relay"
fi

# The installed window keeps its settings in the user's folder, even when the
# folder of the program is writable (as it is for root).
home="$tmp/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/lumotune" >/dev/null 2>&1 &
win=$!
for _ in $(seq 50); do [ -s "$home/.config/lumotune/init.ini" ] && break; sleep 0.1; done
kill -0 "$win" 2>/dev/null || { rc=0; wait "$win" || rc=$?; fail "lumotune ended by itself with $rc"; }
kill -TERM "$win"; wait "$win" || true
[ -s "$home/.config/lumotune/init.ini" ] || fail "no init.ini in the user's configuration folder"
[ ! -e "$root/usr/bin/init.ini" ] || fail "init.ini written beside the installed program"

echo "package OK: $(basename "$deb")"
