#!/bin/sh
# The demo: runs the built tarko on synthetic game folders and shows what it can do;
# at the end the installer (tools/demo_install.sh) installs, uninstalls and compares.
set -e
BUILD=${1:-build}
SRC="$(cd "$(dirname "$0")/.." && pwd)"
TARKO="$(cd "$BUILD" && pwd)/tarko"
MAKE_GAME="$(cd "$BUILD" && pwd)/make_game"
DEMO=demo-game
rm -rf "$DEMO" && mkdir -p "$DEMO"
cd "$DEMO"

step() { printf '\n==== %s\n' "$*"; }

step "tarko --help (the option listing)"
TERM=xterm "$TARKO" --help 2>&1 | head -n 25
echo "   ..."

step "tarko --nogame --log demo.log (a run with a log and its timing report)"
"$TARKO" --nogame --log demo.log || true
step "demo.log"
cat demo.log

step "make_game . (a synthetic game: chitin.key, two plain archives and a compressed one, dialog.tlk, override)"
"$MAKE_GAME" .
find . -path ./demo.log -prune -o -type f -print | sort

step "tarko --list-biffs --biff 'data\\AREA000A.bif' (the archives, and what one of them holds)"
"$TARKO" --list-biffs --biff 'data\AREA000A.bif'

step "tarko --list-files (every resource; MYSTERY has a type the table does not know)"
"$TARKO" --list-files

step "tarko --biff-type ITM --biff-type SPL --biff-str sword --biff-str missile --biff-name 12 (search with names)"
"$TARKO" --biff-type ITM --biff-type SPL --biff-str sword --biff-str missile --biff-name 12

mkdir -p extracted
step "tarko --out extracted --biff-get AR0100 --biff-get 'animate\\.ids' (extraction by pattern; IDS comes out decoded)"
"$TARKO" --out extracted --biff-get AR0100 --biff-get 'animate\.ids'
ls -l extracted
cat extracted/ANIMATE.IDS

step "tarko --list-eff SWORD01.ITM sword02.itm POISON.EFF (effects by name; sword02 comes from override)"
"$TARKO" --list-eff SWORD01.ITM sword02.itm POISON.EFF

mkdir -p mymod
printf 'ITM V1  a new item' > mymod/NEWITEM.ITM
echo "not packed" > mymod/README.TXT
step "tarko --make-biff mymod (packs the folder into data\\mymod.bif and rewrites CHITIN.KEY)"
"$TARKO" --make-biff mymod
"$TARKO" --list-biffs --biff 'data\mymod.bif'

step "tarko --string 2 --string 1 --strfind 'sword' (display by number, last given first; search by pattern)"
"$TARKO" --string 2 --string 1 --strfind 'sword'

step "tarko --traify-tlk --min 1 --max 3 --textout strings.tra (part of the string table as a TRA file)"
"$TARKO" --traify-tlk --min 1 --max 3 --textout strings.tra
cat strings.tra

printf '@0 = ~First line~\r\n@3 = ~Fourth line~ [VOICE4]\r\n' > new.tra
step "tarko --make-tlk new.tra --tlkout new.tlk (a string table built from a TRA file), then --tlkin new.tlk --string 0 --max 3"
"$TARKO" --make-tlk new.tra --tlkout new.tlk
"$TARKO" --tlkin new.tlk --string 0 --max 3

step "tarko --strapp 'Farewell.' --strapp 'A brand new line' (new texts are queued; without --tlkout they are not saved)"
"$TARKO" --strapp 'Farewell.' --strapp 'A brand new line'
step "the same with --tlkout more.tlk, then --tlkin more.tlk --string 6"
"$TARKO" --strapp 'Farewell.' --strapp 'A brand new line' --tlkout more.tlk
"$TARKO" --tlkin more.tlk --string 6

mkdir -p scripts
cd scripts
"$(dirname "$TARKO")/make_script_game" .
cp "$SRC/examples/scripts/greet.baf" .
step "tarko greet.baf AR0100.bcs (in scripts/, a game with IDS tables: BAF compiled to BCS, the area script decompiled)"
"$TARKO" greet.baf AR0100.bcs
step "greet.bcs"
cat greet.bcs
step "AR0100.BAF (comments name the creatures, items and strings)"
cat AR0100.BAF

mkdir -p "$SRC/$DEMO/dialogues"
cd "$SRC/$DEMO/dialogues"
"$(dirname "$TARKO")/make_game" .
"$(dirname "$TARKO")/make_dialog_demo" .
cp -r "$SRC/examples/dialogue-mod" mod
step "in dialogues/, the demo game with GUARD.DLG and the script tables in override; a mod: mod/priest.d"
cat mod/priest.d
step "mod/guard.d"
cat mod/guard.d
step "mod/priest.tra"
cat mod/priest.tra
step "tarko mod/priest.tra mod/guard.d mod/priest.d --out override --tlkout dialog.tlk (compiled together; new texts appended)"
"$TARKO" mod/priest.tra mod/guard.d mod/priest.d --out override --tlkout dialog.tlk
step "tarko --noheader --trans PRIEST.DLG GUARD.DLG (the compiled dialogues decompiled again, texts into TRA files)"
"$TARKO" --noheader --trans PRIEST.DLG GUARD.DLG
step "PRIEST.D"
cat PRIEST.D
step "PRIEST.TRA"
cat PRIEST.TRA
step "GUARD.D"
cat GUARD.D

step "THE INSTALLER: the demo mod of examples/installer-mod, in demo-game/installer/"
"$SRC/tools/demo_install.sh" "$(dirname "$TARKO")" "$SRC/$DEMO/installer"
