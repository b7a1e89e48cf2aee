#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --runtime
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
exec build/brisklane
