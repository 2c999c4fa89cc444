#!/bin/sh
# Starts cadenza_demo as a user would and closes its window through the window system: the
# program must end by itself with status 0. Runs on the headless display of run_headless.sh.
set -u
program=$1
close_window=$2
scratch=$(mktemp -d /tmp/cadenza-run.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/out.raw" SDL_DISKAUDIODELAY=0
"$program" &
pid=$!
# Wait for the window (up to 30 s).
tries=0
until xdotool search --name '^Soniqa$' >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
    echo "the window did not appear"
    kill $pid 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
"$close_window" Soniqa || { echo "could not ask the window to close"; kill $pid; exit 1; }
# The program must end by itself (up to 30 s).
tries=0
while kill -0 $pid 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ]; then
    echo "the program did not end after its window was closed"
    kill $pid
    exit 1
  fi
  sleep 0.1
done
wait $pid
status=$?
echo "cadenza_demo ended with status $status"
[ $status -eq 0 ]
