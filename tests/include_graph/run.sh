#!/bin/sh
# The include-graph check on small trees: one in order, one where base/ reaches
# up, one with a cycle; then on the program's own src/.
cd "$(dirname "$0")" || exit 1
check=../../tools/include_graph.sh
passed=0 failed=0
expect() {  # name, wanted exit (0 or 1), text the report must hold, tree
  out=$(sh "$check" --check "$4" 2>&1)
  status=$?
  [ $status -ne 0 ] && status=1
  if [ $status -eq "$2" ] && printf '%s\n' "$out" | grep -q -- "$3"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s (exit %s):\n%s\n' "$1" "$status" "$out"
  fi
}
expect ordered 0 "3 edges, in order, no cycle" ordered
expect base_up 1 "base/ includes game/, which is not below it" base_up
expect cycle 1 "input contains a loop" cycle
expect cycle_order 1 "script/ includes dialog/, which is not below it" cycle
expect program 0 "in order, no cycle" ../../src
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
