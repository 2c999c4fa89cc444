#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/normal -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake >/dev/null
cmake --build build/normal -j"$(nproc)"

if [ -x build/normal/player/cadenza_demo ]; then
  exec build/normal/player/cadenza_demo
fi
echo "Built the engine libraries; the player program (cadenza_demo) is not part of this build yet."
