#!/usr/bin/env bash
# Installs the Debian packages the build, the player and the tests need, when they are missing.
# Idempotent and quick when everything is present. Runs as root, or through sudo.
set -euo pipefail

packages=(
  g++-multilib cmake pkg-config
  libsdl1.2-dev:i386 libsmpeg-dev:i386 libffi-dev:i386 libgtk-3-dev:i386 libsoxr-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
  xvfb xauth xdotool lame imagemagick
)

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
else
  as_root() { sudo "$@"; }
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
