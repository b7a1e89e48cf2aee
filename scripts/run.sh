#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --runtime
# A build folder keeps the generator it was first configured with.
generator=()
if [ ! -f build/CMakeCache.txt ]; then generator=(-G Ninja); fi
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
exec build/brisklane
