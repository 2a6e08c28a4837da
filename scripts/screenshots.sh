#!/bin/bash
# Installs what is missing, builds, and takes a screenshot of every screen of the program in
# every language (Xvfb, openbox, an emulated controller); docs/screens/ gets one contact sheet
# per screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build --target demo
python3 tests/EndToEnd/screenshots.py build/bin docs/screens
