#!/bin/sh
# Starts cadenza_demo with no display to open (neither X nor Wayland): it must say so on its
# error output, print nothing else, and end with status 1.
set -u
program=$1
scratch=$(mktemp -d /tmp/cadenza-nodisplay.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# Under LeakSanitizer, the toolkit's process-long caches are not reported as leaks.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../support/lsan_gui.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
env -u DISPLAY -u WAYLAND_DISPLAY "$program" </dev/null >"$scratch/out" 2>"$scratch/err"
status=$?
expected="cadenza_demo: The GUI toolkit cannot open a display."
failed=0
if [ $status -ne 1 ]; then echo "status $status, not 1"; failed=1; fi
if [ "$(cat "$scratch/err")" != "$expected" ]; then
  echo "error output, not \"$expected\":"
  cat "$scratch/err"
  failed=1
fi
if [ -s "$scratch/out" ]; then echo "unexpected output:"; cat "$scratch/out"; failed=1; fi
exit $failed
