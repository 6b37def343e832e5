#!/usr/bin/env bash
# Checks a built package the way a counter PC gets it: its contents, its metadata with Debian's
# and AppStream's validators, then installs it (dpkg -i, apt-get -f for the dependencies), runs
# the installed programs, and removes it again. Root, or sudo, for the install.
#   ./scripts/check-package.sh build-package/zorvi-pos_0.1.0_amd64.deb
# Ends with one line in CTest's words, which the test command counts.
set -uo pipefail
DEB=$(readlink -f "$1")
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0
failed=0

check() { # NAME COMMAND...
  local name=$1
  shift
  if "$@" >"$WORK/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok    $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    sed 's/^/      /' "$WORK/out"
  fi
}

has_files() {
  dpkg-deb --contents "$DEB" | awk '{ print $NF }' | sed 's|^\./|/|' >"$WORK/files"
  local missing=0
  for f in /usr/bin/zorvi-pos /usr/bin/zorvi-receipt /usr/bin/zorvi-virtual-printer /usr/bin/zorvi-printer-probe \
    /usr/share/applications/mx.zorvi.Pos.desktop /usr/share/icons/hicolor/scalable/apps/mx.zorvi.Pos.svg \
    /usr/share/metainfo/mx.zorvi.Pos.metainfo.xml /usr/lib/systemd/user/zorvi-pos.service \
    /usr/share/zorvi-pos/zorvi-pos.desktop /usr/share/doc/zorvi-pos/copyright /usr/share/doc/zorvi-pos/changelog.gz \
    /usr/share/man/man1/zorvi-pos.1.gz; do
    grep -qx "$f" "$WORK/files" || { echo "missing: $f"; missing=1; }
  done
  return $missing
}

# The libraries come from dpkg-shlibdeps (without dpkg-dev CPack writes no Depends at all).
has_depends() {
  local depends
  depends=$(dpkg-deb --field "$DEB" Depends)
  echo "Depends: $depends"
  for p in libgl1-mesa-dri libwebkitgtk-6.0-4 libgtk-4-1 libqt6core6 libcups2 libavahi-client3; do
    grep -q "\b$p\b" <<<"$depends" || { echo "missing dependency: $p"; return 1; }
  done
}

# Errors fail; warnings are listed (README, "Installing on a counter PC", says which are kept and why).
lintian_clean() {
  lintian --no-tag-display-limit "$DEB" | tee "$WORK/lintian"
  ! grep -q '^E:' "$WORK/lintian"
}

installed_receipt_is_byte_exact() {
  # The short test page, written out from its command table.
  printf '\x1b$\x00\x00\x1ba1\x1bE\x01\x1d!\x11\x1c.ZORVI POS\n\x1b$\x00\x00\x1bE\x00\x1d!\x00\x1c.Test Print Successful\n\x1bd\x02\n\n\n\n\n\x1dV0' >"$WORK/expected"
  /usr/bin/zorvi-receipt render test >"$WORK/actual" && cmp "$WORK/expected" "$WORK/actual"
}

installed_shell_reports_versions() {
  /usr/bin/zorvi-pos --version | tee "$WORK/version"
  local version
  version=$(dpkg-deb --field "$DEB" Version)
  head -1 "$WORK/version" | grep -qx "zorvi-pos $version" && grep -q '^Qt ' "$WORK/version" &&
    grep -q '^GTK ' "$WORK/version" && grep -q '^WebKitGTK ' "$WORK/version" && grep -q '^start address: ' "$WORK/version"
}

# The installed shell under a display of its own: one instance, and a kill -9 leaves no lock behind.
installed_shell_runs_once() {
  local home=$WORK/home display_fd=$WORK/display first second third
  mkdir -p "$home"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_fd" &
  local xvfb=$!
  for _ in $(seq 100); do [ -s "$display_fd" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$display_fd") XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
  local lock=$home/data/Zorvi/zorvi-pos/instance.lock
  # flock -n fails while a shell holds the lock.
  held() { [ -e "$lock" ] && ! flock -n "$lock" true; }
  /usr/bin/zorvi-pos >"$WORK/first.log" 2>&1 &
  first=$!
  local ok=1
  for _ in $(seq 300); do held && break; sleep 0.1; done
  timeout 30 /usr/bin/zorvi-pos >"$WORK/second.log" 2>&1 && second=0 || second=$?
  echo "second start: status $second: $(cat "$WORK/second.log")"
  [ "$second" -eq 0 ] || ok=0
  for _ in $(seq 50); do grep -q "bringing it to the front" "$WORK/first.log" && break; sleep 0.1; done
  grep -q "bringing it to the front" "$WORK/first.log" || { echo "the first shell was not asked to show itself"; ok=0; }
  kill -9 "$first"
  wait "$first" 2>/dev/null
  /usr/bin/zorvi-pos >"$WORK/third.log" 2>&1 &
  third=$!
  for _ in $(seq 300); do held && break; kill -0 "$third" 2>/dev/null || break; sleep 0.1; done
  if held && kill -0 "$third" 2>/dev/null; then
    echo "after kill -9 the next shell runs and holds the lock"
  else
    echo "after kill -9 the next shell did not start: $(cat "$WORK/third.log")"
    ok=0
  fi
  kill "$third" 2>/dev/null; wait "$third" 2>/dev/null
  kill "$xvfb"; wait "$xvfb" 2>/dev/null
  [ $ok -eq 1 ]
}

install_package() {
  # dpkg leaves missing dependencies unconfigured; apt-get -f brings them from Debian's registry.
  $SUDO dpkg -i "$DEB" || $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -qq
  dpkg-query -W -f='${Status}' zorvi-pos | grep -q "install ok installed"
}

echo "checking $DEB"
check "dpkg-deb reads the package" dpkg-deb --info "$DEB"
check "programs, desktop entry, icon, metainfo, unit, autostart entry, copyright" has_files
check "dependencies computed from the programs" has_depends
dpkg-deb --extract "$DEB" "$WORK/root"
check "desktop-file-validate: launcher" desktop-file-validate "$WORK/root/usr/share/applications/mx.zorvi.Pos.desktop"
check "desktop-file-validate: autostart entry" desktop-file-validate "$WORK/root/usr/share/zorvi-pos/zorvi-pos.desktop"
check "appstreamcli validate --no-net" appstreamcli validate --no-net "$WORK/root/usr/share/metainfo/mx.zorvi.Pos.metainfo.xml"
check "lintian: no errors" lintian_clean
check "dpkg -i (apt-get -f for its dependencies)" install_package
check "installed zorvi-receipt render test is byte-exact" installed_receipt_is_byte_exact
check "installed zorvi-pos --version" installed_shell_reports_versions
check "installed shell: one instance, no stale lock after kill -9" installed_shell_runs_once
check "dpkg -r" $SUDO dpkg -r zorvi-pos

total=$((passed + failed))
echo "package checks:"
echo "$((total ? passed * 100 / total : 0))% tests passed, $failed tests failed out of $total"
[ "$failed" -eq 0 ]
