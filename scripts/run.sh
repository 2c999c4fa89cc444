#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it. Only the player's own targets are
# built here (tests and benchmarks are left to scripts/test.sh), so the window shows soon.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/normal -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake >/dev/null
cmake --build build/normal -j"$(nproc)" --target cadenza_demo

exec build/normal/player/cadenza_demo
