#!/bin/bash
# Builds the native preset (optimised, with debug info) and runs the
# benchmark with the given options, e.g. bench/run-bench.sh --size 100 --repeat 5
# (JOBS=N: compile jobs, default 8; the benchmark itself runs one row at a time).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target orvalis-bench -j "${JOBS:-8}" >/dev/null
exec build/native/bench/orvalis-bench "$@"
