#!/bin/sh
# The folders of src/ and the includes between them, read from the sources.
#   tools/include_graph.sh          prints one line "FROM -> TO" for each folder
#                                   FROM with a file that includes a header of TO
#   tools/include_graph.sh --check  fails when a folder includes one above it in
#                                   the order below (so base/ and diff/ include
#                                   nothing outside themselves) or when the
#                                   folders form a cycle
# Bottom first; diff/ stands apart and includes nothing of the program.
ORDER="base diff game strings script dialog install driver"
check=false
if [ "$1" = --check ]; then check=true; shift; fi
SRC=${1:-"$(cd "$(dirname "$0")/.." && pwd)/src"}

edges() {
  for dir in "$SRC"/*/; do
    from=$(basename "$dir")
    for f in "$dir"*.h "$dir"*.cpp; do
      [ -f "$f" ] || continue
      sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/[^"]*".*/\1/p' "$f" |
        while read -r to; do
          [ "$to" != "$from" ] && [ -d "$SRC/$to" ] && echo "$from $to"
        done
    done
  done | sort -u
}

rank() {
  i=0
  for name in $ORDER; do
    [ "$name" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo -1
}

if ! $check; then
  edges | sed 's/ / -> /'
  exit 0
fi

status=0
for dir in "$SRC"/*/; do
  name=$(basename "$dir")
  if [ "$(rank "$name")" -lt 0 ]; then
    echo "folder $name/ has no place in the order: $ORDER"
    status=1
  fi
done
list=$(edges)
against=$(echo "$list" | while read -r from to; do
  [ -n "$from" ] || continue
  if [ "$from" = diff ] || [ "$(rank "$to")" -ge "$(rank "$from")" ]; then
    echo "$from/ includes $to/, which is not below it"
  fi
done)
if [ -n "$against" ]; then
  echo "$against"
  status=1
fi
loop=$(echo "$list" | tsort 2>&1 >/dev/null)
if [ -n "$loop" ]; then
  echo "$loop"
  status=1
fi
[ $status -eq 0 ] && echo "include graph: $(echo "$list" | grep -c .) edges, in order, no cycle"
exit $status
