#!/bin/sh
# Runs a GUI program headless: on a virtual X server of its own, with the accessibility bus
# and the desktop settings daemon kept out, and the toolkit's per-user files (recent files,
# settings, caches) in a scratch folder under /tmp that goes afterwards.
set -u
scratch=$(mktemp -d /tmp/cadenza-gui.XXXXXX) || exit 1
trap 'rm -rf "$scratch"' EXIT INT TERM
export NO_AT_BRIDGE=1
export GSETTINGS_BACKEND=memory
export GTK_A11Y=none
# Plain malloc for GLib's small blocks, so that LeakSanitizer sees a widget that is never freed.
export G_SLICE=always-malloc
# No session bus and no virtual file system daemons: nothing is started besides the server.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus"
export GIO_USE_VFS=local GIO_USE_VOLUME_MONITOR=unix
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
# Under LeakSanitizer, the font libraries' process-long caches are not reported as leaks.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_gui.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A server of its own: Xvfb chooses a free display number itself and reports it once it
# accepts clients, so that tests started side by side never race for one number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$scratch"' EXIT INT TERM
tries=0
until [ -s "$scratch/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "run_headless: Xvfb did not start" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$scratch/display")"
"$@"
