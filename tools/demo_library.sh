#!/bin/sh
# The library mod's part of the demo, run by tools/demo_install.sh:
#   tools/demo_library.sh TOOLS WORK
# TOOLS holds the built tarko and make_mod_game; WORK is emptied and filled
# with game folders. The mod of examples/library-mod (a TP2 file in the mod's
# own folder, a function library it INCLUDEs, arrays, designated component
# numbers, a choice group, a GROUP question, predicates, a dialogue compiled
# with EVALUATE_BUFFER) is installed into game L with typed answers to every
# question; one member of its choice group is uninstalled (the components
# after it come off for the time being and go on again) and the game compared
# with game M, where that member was never installed; then game L loses the
# mod whole, by typed answers, and game G, which had it with --yes in German,
# by --uninstall: both are compared with a fresh game, string tables
# included. Exits non-zero when anything differs or a run did not do what it
# should.
set -e
TOOLS=$(cd "${1:-build}" && pwd)
WORK=${2:-demo-game/library}
SRC=$(cd "$(dirname "$0")/.." && pwd)
MOD="$SRC/examples/library-mod"
rm -rf "$WORK" && mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
L="$WORK/game-l"
M="$WORK/game-m"
G="$WORK/game-g"

step() { printf '\n==== %s\n' "$*"; }
fail() {
  printf '\nDEMO FAILED: %s\n' "$*"
  exit 1
}

# The readme "viewer": prints the file, so the demo shows that it was found.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "\\n(the readme viewer shows %%s)\\n" "$1"\ncat "$1"\n' > "$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"

# A fresh synthetic game with the mod's folder unpacked into it and its setup
# program (the program as setup-smithy, which finds smithy/setup-smithy.tp2).
new_game() {
  mkdir -p "$1"
  "$TOOLS/make_mod_game" "$1"
  cp -R "$MOD/." "$1"
  cp "$TOOLS/tarko" "$1/setup-smithy"
}

# Runs the setup program in a game folder with its options (one word, or an
# empty one for none) and the answers, one a line; it must exit with code 0.
setup() {
  dir=$1
  opts=$2
  shift 2
  code=0
  printf '%s\n' "$@" | (cd "$dir" && PATH="$WORK/bin:$PATH" ./setup-smithy $opts) > "$WORK/out.txt" 2>&1 || code=$?
  [ "$code" = 0 ] || { cat "$WORK/out.txt"; fail "setup-smithy exited with $code"; }
}

# The component numbers the install log of a game lists, as "10 21 30".
logged() {
  sed -n 's/^~SMITHY\/SETUP-SMITHY.TP2~ #[0-9]* #\([0-9]*\).*/\1/p' "$1/Tarko.log" | tr -d '\r' | tr '\n' ' ' | sed 's/ $//'
}

# The price of an item: the 32-bit number at offset 0x34.
price() { od -An -tu4 -j52 -N4 "$1" | tr -d ' '; }

# Every file of a game folder with its SHA-256 digest, but for the setup
# program's own log; of Tarko.log the lines naming components uninstalled are
# left out. With "nolog", Tarko.log is left out whole.
digests() {
  (cd "$1" && find . -type f ! -name SETUP-SMITHY.DEBUG | LC_ALL=C sort | while IFS= read -r f; do
    if [ "$f" = ./Tarko.log ]; then
      [ "$2" = nolog ] ||
        printf '%s  %s\n' "$(grep -v '^// Recently Uninstalled:' "$f" | tr -d '\r' | sha256sum | cut -d' ' -f1)" "$f"
    else
      sha256sum "$f"
    fi
  done)
}

# Compares two games by digests; folders that only one of them has must be
# empty (a backup set that was undone).
same_games() {
  digests "$1" "$3" > "$WORK/1.sum"
  digests "$2" "$3" > "$WORK/2.sum"
  diff "$WORK/1.sum" "$WORK/2.sum" || fail "${1##*/} differs from ${2##*/} (above: < ${1##*/}, > ${2##*/})"
  grep -q '  \./dialog\.tlk$' "$WORK/1.sum" && grep -q '  \./dialogf\.tlk$' "$WORK/1.sum" ||
    fail "the string tables were not compared"
  (cd "$1" && find . -type d | LC_ALL=C sort) > "$WORK/1.dirs"
  (cd "$2" && find . -type d | LC_ALL=C sort) > "$WORK/2.dirs"
  for d in $(LC_ALL=C comm -3 "$WORK/1.dirs" "$WORK/2.dirs" | tr -d '\t'); do
    [ -z "$(find "$1/$d" "$2/$d" -type f 2>/dev/null)" ] || fail "folder $d holds files in one game only"
  done
  echo "($(wc -l < "$WORK/1.sum") files)"
}

step "game L: make_mod_game, the library mod (examples/library-mod) and setup-smithy"
new_game "$L"
(cd "$L" && find smithy -type f | LC_ALL=C sort && echo && cat smithy/setup-smithy.tp2 && echo && cat smithy/lib/smithy.tph)

step "game L: ./setup-smithy with typed answers: 0 (English), Y (the readme), Y (the group [The smith's wares]), A (ask about each), Y (10), 2 (the choice group: 21), Y (30), Y (31)"
setup "$L" "" 0 Y Y A Y 2 Y Y
cat -s "$WORK/out.txt"
grep -q '^(the readme viewer shows smithy/readme-english.txt)' "$WORK/out.txt" || fail "the readme was not shown"
grep -q '^2\] The smith.s discount .*: v1.2$' "$WORK/out.txt" || fail "the choice group was not offered"
grep -q '^SKIPPING: \[A frost brand' "$WORK/out.txt" || fail "the predicate did not skip component 40"
[ "$(logged "$L")" = "10 21 30 31" ] || fail "game L lists components [$(logged "$L")], not 10 21 30 31"
step "what it did: Tarko.log, the prices at 0x34 of the long swords, the price list, the dialogue decompiled"
cat "$L/Tarko.log"
echo "SW1H01.ITM costs $(price "$L/override/SW1H01.itm"), SW2H01.ITM $(price "$L/override/SW2H01.itm")"
[ "$(price "$L/override/SW1H01.itm")" = 260 ] || fail "SW1H01.ITM does not cost 260"
cat "$L/override/smprices.2da"
grep -q 'SW2H01[[:space:]]*380' "$L/override/smprices.2da" || fail "the price list lacks SW2H01's price"
(cd "$L" && "$TOOLS/tarko" --noheader --out "$WORK" override/SMITH.DLG > /dev/null 2>&1)
cat "$WORK/SMITH.D"
grep -q 'SetGlobal("SmithyPrice","GLOBAL",260)' "$WORK/SMITH.D" || fail "the dialogue does not hold the price"

step "game L: uninstall the smith's discount, member 21 (answers 0 N Y A A, N (10), U (the group), N N)"
setup "$L" "" 0 N Y A A N U N N
sed -n '/^Install Component \[Blade prices\]/,$p' "$WORK/out.txt" | cat -s
[ "$(logged "$L")" = "10 30 31" ] || fail "game L lists components [$(logged "$L")], not 10 30 31"
grep -q 'SetGlobal("SmithyPrice","GLOBAL",325)' "$L/override/SMITH.DLG" || fail "the re-installed dialogue does not hold the new price"
echo "SW1H01.ITM costs $(price "$L/override/SW1H01.itm"); the re-installed dialogue charges 325"

step "game M: a fresh game, the mod installed without the choice group (answers 0 N Y A Y N Y Y)"
new_game "$M"
setup "$M" "" 0 N Y A Y N Y Y
grep -E '^(SUCCESSFULLY INSTALLED|SKIPPING)' "$WORK/out.txt"
[ "$(logged "$M")" = "10 30 31" ] || fail "game M lists components [$(logged "$M")], not 10 30 31"
step "game L against game M: the SHA-256 digest of every file (Tarko.log without its Recently Uninstalled lines)"
n=$(same_games "$L" "$M")
echo "identical: game L with member 21 uninstalled = game M that never installed it $n"

step "game L: uninstall the whole mod (answers 0 N Y, S: skip those not installed, U: uninstall those installed)"
setup "$L" "" 0 N Y S U
grep -E '^SUCCESSFULLY REMOVED' "$WORK/out.txt"
[ -z "$(logged "$L")" ] || fail "game L still lists components [$(logged "$L")]"
F="$WORK/fresh"
new_game "$F"
n=$(same_games "$L" "$F" nolog)
echo "identical: game L after uninstalling = a fresh game, string tables included, but for the logs $n"

step "game G: a fresh game, the mod installed with --yes in German (answer 1), then removed with --uninstall"
new_game "$G"
setup "$G" --yes 1
grep -E '^(Using Language|SUCCESSFULLY INSTALLED|SKIPPING)' "$WORK/out.txt"
[ "$(logged "$G")" = "10 20 30 31" ] || fail "game G lists components [$(logged "$G")], not 10 20 30 31"
grep -q '^SW1H01 kostet jetzt 487 Gold.$' "$WORK/out.txt" || fail "game G did not price the blades in German"
(cd "$G" && "$TOOLS/tarko" --strfind 'Langschwert') > "$WORK/out.txt" 2>&1
grep '^String #' "$WORK/out.txt"
grep -q 'Geschärftes Langschwert' "$WORK/out.txt" || fail "game G lacks the German name of the sword"
setup "$G" --uninstall 1
grep -E '^SUCCESSFULLY REMOVED' "$WORK/out.txt"
[ -z "$(logged "$G")" ] || fail "game G still lists components [$(logged "$G")]"
n=$(same_games "$G" "$F" nolog)
echo "identical: game G after --uninstall = a fresh game, string tables included, but for the logs $n"
