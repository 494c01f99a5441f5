#!/usr/bin/env bash
# Installs the Debian packages the station needs to build, run and test.
set -euo pipefail
pkgs=(cmake g++ make python3 python3-dev pybind11-dev
      python3-wxgtk4.0 libwxgtk3.2-dev python3-openpyxl python3-defusedxml python3-numpy python3-matplotlib
      python3-pytest xvfb xauth fonts-wqy-microhei openbox x11-utils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
