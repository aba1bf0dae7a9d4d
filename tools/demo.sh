#!/bin/sh
# The demo: runs the built tarko on the bundled demo folder and shows what it can do.
set -e
BUILD=${1:-build}
TARKO="$(cd "$BUILD" && pwd)/tarko"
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
