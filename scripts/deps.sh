#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (with --fuzz,
# those of scripts/fuzz.sh too); does nothing when they are all there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qtkeychain-qt6-dev libsqlite3-dev libgtest-dev libsodium-dev fonts-dejavu-core xdg-utils
  python3-pyftpdlib vsftpd ftp-proxy curl lftp socat gnome-keyring dbus python3-dbus
  xvfb openbox xdotool wmctrl
)
if [ "${1:-}" = "--fuzz" ]; then
  # scripts/fuzz.sh: clang 16 (the first to take structured bindings into
  # lambda captures) and its libFuzzer runtime.
  packages+=(clang-16 libclang-rt-16-dev)
fi
if [ "${1:-}" = "--runtime" ]; then
  packages=(cmake ninja-build g++ pkg-config qt6-base-dev qtkeychain-qt6-dev libsqlite3-dev libsodium-dev
    fonts-dejavu-core xdg-utils)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
