#!/usr/bin/env bash
# Installs what is missing, builds, and opens the demo station.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec /usr/bin/python3 launcher/oxu_launcher.py "$@"
