#!/bin/bash
# Runs a Windows program under Wine in a prefix of its own, a copy of the template that
# wine-prefix.sh made, removed afterwards with its wineserver.
#   tests/windows/wine-run.sh TEMPLATE PROGRAM [ARGUMENTS...]
# With KRM_WINE_JOIN naming the prefix of a program that runs already, the program runs in that
# prefix instead, on its display and with its wineserver, as a second process of the same
# Windows; the first one's run removes the prefix.
set -uo pipefail
template=${1:?usage: wine-run.sh TEMPLATE PROGRAM [ARGUMENTS...]}
shift
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
if [[ -n ${KRM_WINE_JOIN:-} ]]; then
  export WINEPREFIX=$KRM_WINE_JOIN
  [[ -s $WINEPREFIX/.display ]] && export DISPLAY=:$(cat "$WINEPREFIX/.display")
  exec wine "$@"
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/krm-wine.XXXXXX")
cp -a "$template/." "$prefix/"
export WINEPREFIX=$prefix
xserver=""
cleanup() {
  wineserver --kill 2>/dev/null
  [[ -n $xserver ]] && kill "$xserver" 2>/dev/null
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# Wine's windows, also the hidden ones that carry the framework's messages, need an X server:
# without one of the caller's, the program gets a private Xvfb.
if [[ -z ${DISPLAY:-} ]]; then
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$prefix/.display" >/dev/null 2>&1 &
  xserver=$!
  for _ in $(seq 100); do [[ -s $prefix/.display ]] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$prefix/.display")
fi
# In the background, so that a signal ends the run at once (bash waits for a program in the
# foreground before it runs a trap); its input stays the one of this script.
wine "$@" <&0 &
wait $!
