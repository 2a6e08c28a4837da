#!/bin/bash
# Installs what is missing, then configures and builds the project.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
bash scripts/setup.sh
# ccache may share the framework's objects between build folders.
export CCACHE_NOHASHDIR=true CCACHE_BASEDIR=$PWD
cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$(nproc)" >"$dir.build.log" 2>&1 || { grep -B2 -A12 'error' "$dir.build.log" | head -120; exit 1; }
