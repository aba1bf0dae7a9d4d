#!/bin/sh
# Runs every benchmark program of a build configured with -DTARKO_BENCH=ON.
set -e
BUILD=${1:-build-bench}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarko-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
status=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  printf '\n==== %s\n' "$(basename "$b")"
  "$b" "$WORK" || status=1
done
exit $status
