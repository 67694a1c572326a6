#!/usr/bin/env bash
# Installs the programs and their data under ROOT (DESTDIR and PREFIX
# joined), or removes exactly those files again:
#   scripts/install.sh install ROOT BUILD
#   scripts/install.sh uninstall ROOT
set -eu

# What goes where: the path under ROOT, its source in the checkout (build/
# stands for the build folder), its mode.
files="
bin/braxo                              build/braxo            755
bin/braxo-tool                         build/braxo-tool       755
bin/braxo-replay                       build/braxo-replay     755
share/braxo/PC8X14                     assets/PC8X14          644
share/braxo/base.wad                   assets/base.wad        644
share/man/man1/braxo.1                 docs/man/braxo.1       644
share/man/man1/braxo-tool.1            docs/man/braxo-tool.1  644
share/man/man1/braxo-replay.1          docs/man/braxo-replay.1 644
share/applications/braxo.desktop       assets/braxo.desktop   644
share/icons/hicolor/48x48/apps/braxo.png   assets/icon-48.png  644
share/icons/hicolor/256x256/apps/braxo.png assets/icon-256.png 644
"

usage() {
    echo "usage: $0 install ROOT BUILD | uninstall ROOT" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1
root=$2
# The checkout this script is in; CDPATH must not send cd elsewhere.
source=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)

case $action in
install)
    [ $# -eq 3 ] || usage
    build=$3
    while read -r target from mode; do
        [ -n "$target" ] || continue
        case $from in
        build/*) from="$build/${from#build/}" ;;
        *) from="$source/$from" ;;
        esac
        install -D -m "$mode" "$from" "$root/$target"
    done <<<"$files"
    ;;
uninstall)
    [ $# -eq 2 ] || usage
    while read -r target from mode; do
        [ -n "$target" ] || continue
        rm -f "$root/$target"
    done <<<"$files"
    # The data folder is ours alone; the others are shared with every program.
    if [ -d "$root/share/braxo" ]; then rmdir --ignore-fail-on-non-empty "$root/share/braxo"; fi
    ;;
*)
    usage
    ;;
esac
