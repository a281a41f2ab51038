#!/usr/bin/env bash
# Installs what Tarvel needs to build, run and test, from Debian's packages. Safe to run again:
# apt-get is called only when a package is missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-charts-dev qt6-webengine-dev libgl-dev
  libsqlite3-dev libcurl4-openssl-dev libxlsxwriter-dev
  python3 python3-phonenumbers python3-openpyxl libzip-dev libgsf-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev zlib1g-dev time
  xvfb xauth x11-utils fonts-wqy-microhei
  qt6-translations-l10n qt6-l10n-tools
  clang libclang-rt-14-dev clang-format clang-tidy
  librsvg2-bin desktop-file-utils appstream dpkg-dev lintian file xdotool man-db openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
