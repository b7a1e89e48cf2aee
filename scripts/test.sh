#!/usr/bin/env bash
# Installs what is missing, builds the test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBL_TESTS=ON -DBL_SANITIZE=ON -DBL_BENCH=OFF -DBL_WERROR="$werror"
cmake --build build-test -j "$(nproc)"
(
  export QT_QPA_PLATFORM=offscreen
  cd build-test
  # The password tests talk to a real gnome-keyring in a private D-Bus session,
  # with its keyring in a folder of its own, never the user's.
  keyring_home=$(mktemp -d)
  trap 'rm -rf "$keyring_home"' EXIT
  export BL_PRIVATE_KEYRING=1 BL_JOBS="$(nproc)" BL_KEYRING_HOME="$keyring_home"
  dbus-run-session -- sh -c '
    printf test | HOME="$BL_KEYRING_HOME" XDG_DATA_HOME="$BL_KEYRING_HOME" \
      gnome-keyring-daemon --unlock --components=secrets >/dev/null
    ctest --output-on-failure -j "$BL_JOBS"'
)
scripts/desktop_smoke.sh build-test
