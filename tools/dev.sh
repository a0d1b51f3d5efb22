#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian 12 machine.
#   bash tools/dev.sh run    installs what is missing, builds, starts gathro
#   bash tools/dev.sh test   installs what is missing, builds, runs every test
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6network6 libqt6opengl6-dev libgl-dev zlib1g-dev libcurl4-openssl-dev
  qt6-qpa-plugins libssl3 ca-certificates
  libgumbo-dev
  fonts-ipafont-gothic
  libbenchmark-dev python3-lxml
  clang libclang-rt-14-dev
  xvfb xauth
  wget aria2 time
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    build build
    exec ./build/gathro
    ;;
  test)
    install_missing
    build build
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
    # The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
    build build-asan -DGATHRO_SANITIZE=ON -DGATHRO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1
    QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
    # A short run of every fuzz target on its seed corpus.
    bash tests/fuzz/run.sh 20
    ;;
  *)
    echo "usage: bash tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
