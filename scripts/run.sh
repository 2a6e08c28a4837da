#!/bin/bash
# Installs what is missing, builds, and starts the updater.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
exec build/bin/KRMUpdateProgram
