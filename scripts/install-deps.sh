#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the shell need.
# Does nothing when everything is already there; uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-connectivity-dev libgtk-4-dev libwebkitgtk-6.0-dev libgl1-mesa-dri
  qcoro-qt6-dev nlohmann-json3-dev libcups2-dev libavahi-client-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth cups cups-daemon cups-client avahi-daemon avahi-utils dbus iproute2 util-linux
  clang libclang-rt-14-dev
  tzdata fonts-dejavu-core
  dpkg-dev appstream desktop-file-utils lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
