#!/bin/sh
# Runs the project-file loader fuzzer from fresh seeds for the given number of seconds.
# Arguments: seed writer, fuzzer, work folder, seconds.
set -eu
seeds="$1"
fuzzer="$2"
work="$3"
seconds="$4"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
"$seeds" "$work/corpus"
export VEXMARA_HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$VEXMARA_HOME" "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="allocator_may_return_null=1"
exec "$fuzzer" "$work/corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1
