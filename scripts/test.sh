#!/usr/bin/env bash
# Installs what is missing, builds the test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/layers.sh

werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBL_TESTS=ON -DBL_SANITIZE=ON -DBL_BENCH=OFF -DBL_WERROR="$werror"
cmake --build build-test -j "$(nproc)"
(
  export QT_QPA_PLATFORM=offscreen
  cd build-test
  ctest --output-on-failure -j "$(nproc)"
)
scripts/desktop_smoke.sh build-test
