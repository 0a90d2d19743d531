#!/bin/sh
# Runs the session import fuzzer for the given number of seconds, from seeds that xorriso makes:
# small trees with and without Joliet, cut down to their structures (from block 16 on).
# Arguments: fuzzer, work folder, seconds.
set -eu
fuzzer="$1"
work="$2"
seconds="$3"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts" "$work/tree/a/b" "$work/tree/Empty"
echo one > "$work/tree/_x.txt"
echo two > "$work/tree/ab.txt"
echo three > "$work/tree/a/b/deep file.txt"
: > "$work/tree/e1"
: > "$work/tree/e2"
n=0
for opts in "-J" "" "-J -R" "-J -iso-level 2"; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    xorriso -as mkisofs $opts -V SEED -o "$work/seed$n.iso" "$work/tree" >/dev/null 2>&1
    # Block 16 on, up to the file contents: the structures that the import walks.
    dd if="$work/seed$n.iso" of="$work/corpus/seed$n" bs=2048 skip=16 count=24 2>/dev/null
    rm -f "$work/seed$n.iso"
done
export VEXMARA_HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$VEXMARA_HOME" "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
exec "$fuzzer" "$work/corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1
