#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need.
# Idempotent: quick when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  librapidxml-dev liblzma-dev zlib1g-dev
  libmimalloc-dev libabsl-dev libeigen3-dev libglm-dev libbullet-dev libcereal-dev
  libtomcrypt-dev libtommath-dev libssl-dev libcurl4-openssl-dev
  libsqlite3-dev libcjson-dev libtinyxml-dev ca-certificates
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libpng-dev libpixman-1-dev
  libxxhash-dev
  libzbar-dev libqrencode-dev
  librecast-dev
  libsndfile1-dev libopenal-dev
  mono-runtime mono-mcs libmono-2.0-dev
  clang libclang-rt-14-dev lld
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
