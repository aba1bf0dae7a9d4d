#!/bin/sh
# The installer's part of the demo, also run by the tests:
#   tools/demo_install.sh TOOLS WORK
# TOOLS holds the built tarko and make_mod_game; WORK is emptied and filled
# with four game folders. The demo mod of examples/installer-mod is installed
# with --yes into game A (its last component fails and is rolled back) and, in
# its second language, into game C; one component is uninstalled from game A,
# which is then compared file by file with game B, where the mod was
# installed without that component; game C is uninstalled whole with
# --uninstall and compared with a fresh game, string tables included. Then
# tools/demo_library.sh does the same kind of thing with the library mod of
# examples/library-mod, answering the questions by typed answers. Exits
# non-zero when anything differs or a run did not do what it should.
set -e
TOOLS=$(cd "${1:-build}" && pwd)
WORK=${2:-demo-game/installer}
SRC=$(cd "$(dirname "$0")/.." && pwd)
MOD="$SRC/examples/installer-mod"
rm -rf "$WORK" && mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
A="$WORK/game-a"
B="$WORK/game-b"
C="$WORK/game-c"

step() { printf '\n==== %s\n' "$*"; }
fail() {
  printf '\nDEMO FAILED: %s\n' "$*"
  exit 1
}

# A fresh synthetic game with the mod unpacked into it and its setup program
# (the program under the name setup-demo, which finds demo.tp2 beside it).
new_game() {
  mkdir -p "$1"
  "$TOOLS/make_mod_game" "$1"
  cp -R "$MOD/." "$1"
  cp "$TOOLS/tarko" "$1/setup-demo"
}

# Runs the setup program in a game folder with its options (one word, or an
# empty one for none) and the answers, one a line; it must exit with code 0,
# or with 1 for setup_with_failure (a component failed under --yes).
run_setup() {
  want=$1
  dir=$2
  opts=$3
  shift 3
  code=0
  printf '%s\n' "$@" | (cd "$dir" && ./setup-demo $opts) > "$WORK/out.txt" 2>&1 || code=$?
  [ "$code" = "$want" ] || fail "setup-demo exited with $code, not $want"
}
setup() { run_setup 0 "$@"; }
setup_with_failure() { run_setup 1 "$@"; }

# The components the install log of a game lists, as "0 1 2".
logged() { sed -n 's/^~DEMO.TP2~ #[0-9]* #\([0-9]*\).*/\1/p' "$1/Tarko.log" | tr -d '\r' | tr '\n' ' ' | sed 's/ $//'; }

# Every file of a game folder with its SHA-256 digest, but for the setup
# program's own log (a record of its runs). Of Tarko.log the lines naming
# components uninstalled are left out: a game that never had them has none.
digests() {
  (cd "$1" && find . -type f ! -name SETUP-DEMO.DEBUG | LC_ALL=C sort | while IFS= read -r f; do
    if [ "$f" = ./Tarko.log ]; then
      printf '%s  %s\n' "$(grep -v '^// Recently Uninstalled:' "$f" | tr -d '\r' | sha256sum | cut -d' ' -f1)" "$f"
    else
      sha256sum "$f"
    fi
  done)
}
folders() { (cd "$1" && find . -type d | LC_ALL=C sort); }

step "game A: make_mod_game, the demo mod (examples/installer-mod) and setup-demo"
new_game "$A"
(cd "$A" && ls -F && echo && cat demo.tp2)

step "game A: ./setup-demo --yes (answer 0: English; the last component fails and is rolled back, exit code 1)"
setup_with_failure "$A" --yes 0
cat -s "$WORK/out.txt"
grep -q 'ERROR Installing \[A component that fails\], rolling back to previous state' "$WORK/out.txt" ||
  fail "the failing component was not rolled back"
[ "$(logged "$A")" = "0 1 2 3 4" ] || fail "game A lists components [$(logged "$A")], not 0 to 4"
step "the rollback in SETUP-DEMO.DEBUG: the two files it wrote waited in its backup set and are dropped there"
sed -n '/^ERROR Installing \[A component that fails\]/,/^Uninstalled/p' "$A/SETUP-DEMO.DEBUG"
[ ! -e "$A/override/broken.2da" ] || fail "the failed component's new file is still there"
! grep -rqs BROKEN "$A/override" || fail "the failed component's change to the table is still there"
[ -z "$(find "$A/demo/backup/5" -type f 2>/dev/null)" ] || fail "the failed component left files in its backup set"
step "Tarko.log and the backup folders (demo/backup/N/UNINSTALL.N lists what component N wrote)"
cat "$A/Tarko.log"
(cd "$A" && find demo/backup -type f | LC_ALL=C sort)

step "game C: a fresh game, the mod installed with --yes in its second language (answer 1: Deutsch)"
new_game "$C"
setup_with_failure "$C" --yes 1
grep -E '^(Using Language|SUCCESSFULLY INSTALLED|Automatically Skipping)' "$WORK/out.txt"
[ "$(logged "$C")" = "0 1 2 3 4" ] || fail "game C lists components [$(logged "$C")], not 0 to 4"
(cd "$C" && "$TOOLS/tarko" --string 2 --strfind 'Licht') > "$WORK/out.txt" 2>&1
grep '^String #' "$WORK/out.txt"
grep -q '^String #2 is ~Brummender Oger~' "$WORK/out.txt" || fail "game C's string 2 is not the German text"
grep -q '~Willkommen im Tempel des Lichts.~' "$WORK/out.txt" || fail "game C lacks the priest's German text"

step "game C: ./setup-demo --uninstall (answer 1: Deutsch), every component removed"
setup "$C" --uninstall 1
grep -E '^SUCCESSFULLY REMOVED' "$WORK/out.txt"
[ -z "$(logged "$C")" ] || fail "game C still lists components [$(logged "$C")]"
D="$WORK/fresh"
new_game "$D"
# The logs differ: they record the runs. The string tables are compared
# like every other file: each component's record holds what it did to them.
strip() { grep -v -E '  \./Tarko\.log$'; }
digests "$C" | strip > "$WORK/c.sum"
digests "$D" | strip > "$WORK/d.sum"
diff "$WORK/c.sum" "$WORK/d.sum" || fail "game C after --uninstall differs from a fresh game"
grep -q '  \./dialog\.tlk$' "$WORK/c.sum" && grep -q '  \./dialogf\.tlk$' "$WORK/c.sum" ||
  fail "the string tables were not compared"
echo "identical: game C after --uninstall = a fresh game, string tables included, but for the logs ($(wc -l < "$WORK/c.sum") files)"
for g in "$C" "$D"; do
  printf '  %-7s %s\n' "${g##*/}:" "$( (cd "$g" && "$TOOLS/tarko" --string 2 2>&1) | grep -E '^String #2' | tr '\n' ' ')"
done

step "game A: the failing component once more, alone (answers 0 A A N N N N N Y, then N when it asks again)"
digests "$A" > "$WORK/before.sum"
setup "$A" "" 0 A A N N N N N Y N
sed -n '/^Installing \[A component that fails\]/,/^Uninstalled/p' "$WORK/out.txt"
digests "$A" > "$WORK/after.sum"
diff "$WORK/before.sum" "$WORK/after.sum" || fail "the failed component changed the game folder"
echo "identical: game A after the failed component = game A before it ($(wc -l < "$WORK/before.sum") files)"

step "game A: uninstall [Rumours at the inn] (answers 0, S: skip those not installed, A: ask, N N U N N)"
setup "$A" "" 0 S A N N U N N
cat -s "$WORK/out.txt"
step "in SETUP-DEMO.DEBUG: the later components removed for the time being, re-installed at the end"
grep -E '^(We must temporarily uninstall|Re-Installing \[)' "$A/SETUP-DEMO.DEBUG" | tail -n 4
digests "$A" > "$WORK/a.sum"
! cmp -s "$WORK/before.sum" "$WORK/a.sum" || fail "uninstalling changed nothing"
[ "$(logged "$A")" = "0 1 3 4" ] || fail "game A lists components [$(logged "$A")], not 0 1 3 4"
cat "$A/Tarko.log"

step "game B: a fresh game, the mod installed without that component (answers 0, A: ask, y y n y y n)"
new_game "$B"
setup "$B" "" 0 A y y n y y n
grep -E '^(SUCCESSFULLY INSTALLED|Skipping)' "$WORK/out.txt"
[ "$(logged "$B")" = "0 1 3 4" ] || fail "game B lists components [$(logged "$B")], not 0 1 3 4"

step "game A against game B: the SHA-256 digest of every file (Tarko.log without its Recently Uninstalled lines)"
digests "$B" > "$WORK/b.sum"
if ! diff "$WORK/a.sum" "$WORK/b.sum"; then
  fail "game A differs from game B (above: < game A, > game B)"
fi
folders "$A" > "$WORK/a.dirs"
folders "$B" > "$WORK/b.dirs"
for d in $(LC_ALL=C comm -3 "$WORK/a.dirs" "$WORK/b.dirs" | tr -d '\t'); do
  [ -z "$(find "$A/$d" "$B/$d" -type f 2>/dev/null)" ] || fail "folder $d holds files in one game only"
  echo "an empty folder in one game only: $d"
done
echo "identical: game A with [Rumours at the inn] uninstalled = game B that never installed it ($(wc -l < "$WORK/a.sum") files)"

step "THE LIBRARY MOD: examples/library-mod (functions, arrays, component flags), in ${WORK##*/}/library/"
sh "$SRC/tools/demo_library.sh" "$TOOLS" "$WORK/library"
