#!/usr/bin/env bash
# Sets up and builds the suite, then starts the mastering program (arguments go to it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
exec "$top/build/bin/Vexmara" "$@"
