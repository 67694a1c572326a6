#!/usr/bin/env bash
# Builds a small level by keys in the editor itself (two rooms, a door,
# stairs, a player start and lights) and writes the editor's screen as
# docs/screenshot.png:   scripts/readme-screenshot.sh [BUILD]
set -eu
# A CDPATH in the caller's environment would send cd elsewhere.
unset CDPATH
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

right() { for _ in $(seq "$1"); do printf '\0M'; done; }
up() { for _ in $(seq "$1"); do printf '\0H'; done; }
box() { printf 'A%s\r%s\r%s\r%s\r%s\r%s\r' "$@"; }
# An entity of class number $1 (the arrows step through the class table;
# the chooser starts at the class chosen last, so Up ten times first).
entity() { printf 'EC'; up 10; right "$1"; printf '\r'; }

{
    printf ' '
    box -512 -256 -16 1024 512 16   # 0 floor
    box -512 -256 0 16 512 192      # 1..4 outer walls
    box 496 -256 0 16 512 192
    box -496 -256 0 992 16 192
    box -496 240 0 992 16 192
    box -16 -240 0 32 176 192       # 5, 6 the wall between the rooms
    box -16 64 0 32 176 192
    box -8 -64 0 16 128 128         # 7 the door
    box 256 -240 0 240 96 32        # 8..10 stairs up to a ledge
    box 320 -240 32 176 96 32
    box 384 -240 64 112 96 32
    box -320 -48 0 64 64 160        # 11 a pillar
    entity 22; printf -- '-400\r0\r24\r0\r'            # info_player_start
    entity 43; printf -- '-256\r128\r160\r\r300\r\r\r'  # light
    entity 43; printf -- '256\r0\r160\r\r300\r\r\r'     # light
    entity 11; printf -- '7\r0\r\r\r100\r\r\r\rn'      # func_door on brush 7
    printf '\x13level\r'
} >"$work/keys"
(cd "$work" && "$build/braxo-replay" keys --screenshot shot.png >/dev/null) || [ $? -eq 3 ]
"$build/braxo-tool" render "$work/level.brx" "$source/docs/screenshot.png" --mode brush --current 7

