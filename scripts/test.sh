#!/usr/bin/env bash
# Sets up and builds the suite, then runs every test (benchmarks and fuzzing have labels of their
# own: ctest -L bench, ctest -L fuzz). Windows open on a virtual display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cd "$top/build"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest -LE 'bench|fuzz' --output-on-failure --timeout 600 -j "$(nproc)"
