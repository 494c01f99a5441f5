#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
# -noreset: the server would otherwise reset when its first client leaves
# and refuse the tests' child processes meanwhile.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" /usr/bin/python3 -m pytest tests -q -p no:cacheprovider "$@"
