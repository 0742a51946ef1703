#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Velmora needs.
# Idempotent: packages already installed are skipped, so a second run takes seconds.
#
#   bash scripts/setup.sh          base toolchain, libraries and test tools
#   bash scripts/setup.sh bench    also the peer interpreters for the side-by-side benchmarks
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config git make ca-certificates
  clang libclang-rt-14-dev
  lld  # lays out velmora's start-up code (cli/CMakeLists.txt)
  lld-16  # packs velmora's relocations (cli/CMakeLists.txt)
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libqscintilla2-qt6-dev
  qt6-multimedia-dev libqt6multimedia6 qt6-image-formats-plugins
  # sound playback behind Qt Multimedia: decoders, WAV parsing and the audio outputs
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa gstreamer1.0-pulseaudio
  libcurl4-openssl-dev libffi-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth trayer xdg-utils imagemagick fonts-dejavu-core
  shared-mime-info desktop-file-utils libglib2.0-bin
  python3 python3-pyftpdlib openssl
  iproute2
)

if [ "${1:-}" = "bench" ]; then
  packages+=(lua5.4 luajit hyperfine fpc time)
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
