#!/bin/sh
# Runs the fuzz targets of a TARKO_FUZZ build, at most JOBS at once and at a
# low priority, each for SECONDS seconds with a 2 GB memory limit and a 10 s
# limit per input, and prints per target the executions, the coverage (edges
# reached of those instrumented) and the faults found in this run.
#   tools/fuzz.sh BUILD SECONDS JOBS [TARGET...]
# A target's corpus grows in BUILD/corpus/TARGET from the seeds and the
# checked-in regressions; a faulting input is kept in BUILD/artifacts/TARGET,
# the fuzzer's output in BUILD/logs/TARGET.log. The run fails when any target
# found a fault. Paths are absolute: a target may change its working folder.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)

dictionary() {
  case $1 in
    d | tra | tp2 | install_log | patch) echo tarko_languages.dict ;;
    baf) echo baf.dict ;;
    bcs) echo bcs.dict ;;
    ids | text_decoder) echo ids.dict ;;
    regex | glob) echo regex.dict ;;
    *) echo binary.dict ;;
  esac
}

# One target: tools/fuzz.sh --one BUILD SECONDS TARGET
if [ "$1" = --one ]; then
  build=$(cd "$2" && pwd) seconds=$3 t=$4
  seeds=$build/fuzz/seeds
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  set -- "$build/corpus/$t" "$seeds/$t"
  if [ -d "$src/fuzz/regressions/$t" ]; then set -- "$@" "$src/fuzz/regressions/$t"; fi
  status=0
  nice -n 10 "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -dict="$seeds/$(dictionary "$t")" -artifact_prefix="$build/artifacts/$t/" \
    "$@" >"$build/logs/$t.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$t.status"
  exit 0
fi

build=$1 seconds=$2 jobs=$3
shift 3
if [ $# -gt 0 ]; then
  targets=$*
else
  targets=$(cd "$build/fuzz" && ls | sed -n 's/^fuzz_\([a-z0-9_]*\)$/\1/p' | grep -vx seeds)
fi
"$build/fuzz/fuzz_seeds" "$build/fuzz/seeds" "$src/examples"
mkdir -p "$build/logs"
stamp=$build/logs/.started
touch "$stamp"
for t in $targets; do echo "$t"; done | xargs -P "$jobs" -n 1 "$0" --one "$build" "$seconds"

printf '%-14s %12s %16s %7s\n' target executions coverage faults
failed=0
for t in $targets; do
  log=$build/logs/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  total=$(sed -n 's/.*Loaded [0-9]* modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -n 1)
  cov=$(sed -n 's/^#[0-9].* cov: \([0-9]*\) .*/\1/p' "$log" | tail -n 1)
  faults=$(find "$build/artifacts/$t" -type f -newer "$stamp" | wc -l)
  if [ "$(cat "$build/logs/$t.status")" != 0 ] || [ "$faults" != 0 ]; then failed=1; fi
  printf '%-14s %12s %16s %7s\n' "$t" "${execs:-?}" "${cov:-?}/${total:-?}" "$faults"
done
exit $failed
