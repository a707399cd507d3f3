#!/usr/bin/env bash
# Installs every Debian package the build and the tests need.  Safe to run
# again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev zlib1g-dev libbz2-dev libminizip-dev libcurl4-openssl-dev
  xvfb xauth fonts-liberation xdotool libx11-dev
  iproute2 util-linux procps
  clang libclang-rt-14-dev qstat openarena-server
  python3-pyftpdlib libasound2-dev php-cli
  desktop-file-utils xdg-utils libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
