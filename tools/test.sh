#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
xvfb-run -a -s "-screen 0 1920x1080x24" /usr/bin/python3 -m pytest tests -q -p no:cacheprovider "$@"
