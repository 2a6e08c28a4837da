#!/bin/bash
# Runs a Windows program under Wine in a prefix of its own, a copy of the template that
# wine-prefix.sh made, removed afterwards with its wineserver.
#   tests/windows/wine-run.sh TEMPLATE PROGRAM [ARGUMENTS...]
# With KRM_WINE_PREFIX naming a folder, the program runs in the prefix there instead (copied
# from the template first if the folder has none), as another process of the same Windows: on
# the display that a run there started, when DISPLAY names none. The run or the caller that
# made the folder removes it, with its wineserver.
set -uo pipefail
template=${1:?usage: wine-run.sh TEMPLATE PROGRAM [ARGUMENTS...]}
shift
prefix=${KRM_WINE_PREFIX:-}
own_prefix=""
if [[ -z $prefix ]]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/krm-wine.XXXXXX")
  own_prefix=1
fi
[[ -f $prefix/system.reg ]] || cp -a "$template/." "$prefix/"
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# Wine sees only its own fonts and those the program adds (see no-host-fonts.conf).
export FONTCONFIG_FILE=$(dirname "$(readlink -f "$0")")/no-host-fonts.conf
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
xserver=""
cleanup() {
  if [[ -n $xserver ]]; then
    kill "$xserver" 2>/dev/null
    rm -f "$prefix/.display"
  fi
  if [[ -n $own_prefix ]]; then
    wineserver --kill 2>/dev/null
    rm -rf "$prefix"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# Wine's windows, also the hidden ones that carry the framework's messages, need an X server:
# without one of the caller's or of the prefix's first run, the program gets a private Xvfb. It
# never resets: a server that resets when its last client leaves drops the connections still
# being set up, as Wine's come and go.
if [[ -z ${DISPLAY:-} && -s $prefix/.display ]]; then
  export DISPLAY=:$(cat "$prefix/.display")
elif [[ -z ${DISPLAY:-} ]]; then
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$prefix/.display" >/dev/null 2>&1 &
  xserver=$!
  for _ in $(seq 100); do [[ -s $prefix/.display ]] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$prefix/.display")
fi
# In the background, so that a signal ends the run at once (bash waits for a program in the
# foreground before it runs a trap); its input stays the one of this script.
wine "$@" <&0 &
wait $!
