#!/usr/bin/env bash
# Builds the module with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the test suite against that build (pytest arguments
# are passed on, e.g. `tools/asan.sh tests/cell_engine -x -q`). Not part of CI:
# it takes several times as long as the ordinary run.
#
# The interpreter itself is not instrumented, so the sanitizer's runtime is
# preloaded, and the interpreter allocates with malloc so that the sanitizer
# sees its objects. Leak reports are off: the interpreter keeps much of what it
# allocated until the process ends, by design. Any error the sanitizers find
# ends the process that hit it, so a test fails where it happened.
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=/usr/bin/python3 \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j"$(nproc)"

# The C++ runtime is preloaded after it: the sanitizer looks up the real
# exception functions when it starts, before the interpreter loads the module.
export OXU_ATS_BUILD_DIR="$PWD/build-asan"
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so.6)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:print_summary=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export PYTHONMALLOC=malloc
tools/pytest-display.sh "$@"
