#!/usr/bin/env bash
# Builds the Debian package zorvi-pos_<version>_amd64.deb with CPack and prints its path last.
#   ./scripts/package.sh [-DZORVI_INITIAL_URL=... -DZORVI_SERVICE_DOMAIN=... ...]
# A fresh tree (PACKAGE_BUILD_DIR, default build-package) is configured as a Release build
# without tests, with the given build settings; a tree that is already configured is built as
# it is (the test command packages its own build/ this way, without compiling twice).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
DIR=${PACKAGE_BUILD_DIR:-build-package}
JOBS=${JOBS:-$(nproc)}

if [ ! -f "$DIR/CMakeCache.txt" ] || [ $# -gt 0 ]; then
  mkdir -p "$DIR"
  if ! cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVI_BUILD_TESTS=OFF "$@" >"$DIR/configure.log" 2>&1; then
    cat "$DIR/configure.log"
    echo "configuring $DIR failed" >&2
    exit 1
  fi
fi
cmake --build "$DIR" -j "$JOBS" >&2
rm -f "$DIR"/zorvi-pos_*.deb
(cd "$DIR" && cpack -G DEB >cpack.log 2>&1) || { cat "$DIR/cpack.log"; exit 1; }
ls "$PWD/$DIR"/zorvi-pos_*_amd64.deb
