#!/bin/sh
# Runs every benchmark program of a build configured with -DTARKO_BENCH=ON;
# with BENCH=NAME set, bench_NAME alone. BENCH_GAME_SCALE=F (0 < F <= 1)
# makes the game of bench_game F times its real size.
set -e
BUILD=${1:-build-bench}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarko-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
status=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  [ -z "${BENCH:-}" ] || [ "$(basename "$b")" = "bench_$BENCH" ] || continue
  printf '\n==== %s\n' "$(basename "$b")"
  "$b" "$WORK" || status=1
done
exit $status
