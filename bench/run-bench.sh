#!/bin/bash
# Builds the native preset (optimised, with debug info) and runs the
# benchmark with the given options, e.g. bench/run-bench.sh --size 100 --repeat 5
# (JOBS=N: compile jobs, default 8; the benchmark itself runs one row at a time).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target orvalis-bench -j "${JOBS:-8}" >/dev/null
# The win32 ziptool for the rows that run it under Wine; without the cross
# compiler those rows say they were skipped.
if command -v i686-w64-mingw32-g++-win32 >/dev/null; then
  { cmake --preset win32 && cmake --build --preset win32 --target ziptool -j "${JOBS:-8}"; } >/dev/null ||
    echo "run-bench: the win32 ziptool could not be built; the Wine rows use build/win32 as it is" >&2
fi
exec build/native/bench/orvalis-bench "$@"
