#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (with --fuzz,
# those of scripts/fuzz.sh too); does nothing when they are all there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qtkeychain-qt6-dev libsqlite3-dev libgtest-dev libsodium-dev fonts-dejavu-core xdg-utils
  python3-pyftpdlib vsftpd ftp-proxy curl lftp socat gnome-keyring dbus python3-dbus
  xvfb openbox xdotool wmctrl
  # the libraries of pure-ftpd and proftpd, which are unpacked below
  libcap2 libcrypt1 libpam0g libsodium23 libssl3 libacl1 libidn2-0 libpcre2-8-0 libpcre2-posix3
  libhiredis0.14 libmemcached11 libmemcachedutil2 libncursesw6 libtinfo6 zlib1g
)
if [ "${1:-}" = "--fuzz" ]; then
  # scripts/fuzz.sh: clang 16 (the first to take structured bindings into
  # lambda captures) and its libFuzzer runtime.
  packages+=(clang-16 libclang-rt-16-dev)
fi
runtime=no
if [ "${1:-}" = "--runtime" ]; then
  packages=(cmake ninja-build g++ pkg-config qt6-base-dev qtkeychain-qt6-dev libsqlite3-dev libsodium-dev
    fonts-dejavu-core xdg-utils)
  runtime=yes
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

# pure-ftpd and proftpd for the tests: their packages and vsftpd's exclude
# each other, so their programs are unpacked into .ftp-servers/ of the
# project, set up as no service; the tests start them with their own
# configurations.
if [ "$runtime" = no ]; then
  servers="$(cd "$(dirname "$0")/.." && pwd)/.ftp-servers"
  if [ ! -x "$servers/usr/sbin/pure-ftpd" ] || [ ! -x "$servers/usr/bin/pure-pw" ] ||
     [ ! -x "$servers/usr/sbin/proftpd" ]; then
    echo "Unpacking pure-ftpd and proftpd into $servers"
    debs=$(mktemp -d)
    trap 'rm -rf "$debs"' EXIT
    fetch() { (cd "$debs" && apt-get download -qq -o APT::Sandbox::User=root pure-ftpd proftpd-core); }
    if ! fetch; then
      SUDO=""
      if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
      $SUDO apt-get update -qq
      fetch
    fi
    rm -rf "$servers.new"
    mkdir -p "$servers.new"
    for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$servers.new"; done
    rm -rf "$servers"
    mv "$servers.new" "$servers"
  fi
fi
