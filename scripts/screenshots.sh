#!/bin/bash
# Installs what is missing, builds, and takes a screenshot of every screen of the program in
# English and in Japanese (Xvfb, openbox, an emulated controller) into docs/screens/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build --target demo
python3 tests/EndToEnd/screenshots.py build/bin docs/screens
