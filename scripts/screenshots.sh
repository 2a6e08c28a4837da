#!/bin/bash
# Installs what is missing, builds, and takes a screenshot of every screen of the program in
# every language (Xvfb, openbox, an emulated controller); docs/screens/ gets one contact sheet
# per screen.
#   scripts/screenshots.sh            the Linux program, into docs/screens/
#   scripts/screenshots.sh windows    the Windows program under Wine, into docs/screens/windows/,
#                                     from the build of scripts/windows.sh (run it first)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build --target demo
if [[ ${1:-} == windows ]]; then
  [[ -f build-windows/bin/KRMUpdateProgram.exe ]] || { echo "screenshots: run scripts/windows.sh first" >&2; exit 1; }
  # The prefix template that build's tests copy.
  template=$(sed -n 's/^KRM_WINE_TEMPLATE:PATH=//p' build-windows/CMakeCache.txt)
  python3 tests/EndToEnd/screenshots.py --windows build-windows/bin build/bin "$template" docs/screens/windows
else
  python3 tests/EndToEnd/screenshots.py build/bin docs/screens
fi
