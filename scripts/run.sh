#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/normal -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake >/dev/null
cmake --build build/normal -j"$(nproc)"

exec build/normal/player/cadenza_demo
