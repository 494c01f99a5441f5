#!/usr/bin/env bash
# Runs the test suite (or the test paths among the arguments, which are all
# passed on to pytest) under a virtual display, against the build the
# environment names (OXU_ATS_BUILD_DIR, else build/).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(tests)
for a in "$@"; do
  if [[ $a != -* && -e ${a%%::*} ]]; then targets=(); break; fi
done
# -noreset: the server would otherwise reset when its first client leaves
# and refuse the tests' child processes meanwhile.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  /usr/bin/python3 -m pytest "${targets[@]}" -q -p no:cacheprovider "$@"
