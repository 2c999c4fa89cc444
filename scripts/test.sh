#!/usr/bin/env bash
# Installs what is missing, builds everything twice (a normal build and an AddressSanitizer +
# UndefinedBehaviorSanitizer build) and runs every test headless on both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for variant in normal sanitize; do
  dir="build/$variant"
  options=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake)
  [ "$variant" = sanitize ] && options+=(-DCADENZA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  echo "== $variant build"
  cmake -S . -B "$dir" "${options[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $variant tests"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" </dev/null)
done
