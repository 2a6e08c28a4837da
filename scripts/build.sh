#!/bin/bash
# Installs what is missing, then configures and builds the project.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...] [--target TARGET...]
# BUILD_DIR is build unless the first argument names a folder: one that begins with '-' is an
# argument (scripts/build.sh --target X builds X in build). Without --target everything is
# built (the program, the tools, the tests, the benchmarks).
# CMake configures a folder only when it is new or was configured with other arguments; after
# that the build tool runs CMake again itself whenever a CMake file changes.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
if [[ $# -gt 0 && $1 != -* ]]; then
  dir=${1:-build}
  shift
fi
configure=()
while [[ $# -gt 0 && $1 != --target ]]; do
  configure+=("$1")
  shift
done
build=("$@")
bash scripts/setup.sh
# ccache shares the framework's objects between build folders.
export CCACHE_NOHASHDIR=true CCACHE_BASEDIR=$PWD
configure=(-DKRM_CCACHE=ON "${configure[@]}")
# The arguments the folder was configured with, written once a configuration succeeded.
stamp=$dir/krm-configure-arguments
wanted=$(printf '%s\n' -G Ninja -Wno-dev "${configure[@]}")
if [[ ! -f $dir/build.ninja || ! -f $dir/CMakeCache.txt || ! -f $stamp || $(<"$stamp") != "$wanted" ]]; then
  rm -f "$stamp"
  cmake -S . -B "$dir" -G Ninja -Wno-dev "${configure[@]}" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  printf '%s\n' "$wanted" >"$stamp"
fi
if ! cmake --build "$dir" -j"$(nproc)" "${build[@]}" >"$dir.build.log" 2>&1; then
  # The errors if the compiler or linker named them; otherwise (the build tool was stopped, for
  # one) how the log ends.
  if grep -q 'error' "$dir.build.log"; then
    grep -B2 -A12 'error' "$dir.build.log" | head -120 || true
  else
    tail -20 "$dir.build.log"
  fi
  echo "build.sh: the build failed; the whole log is $dir.build.log" >&2
  exit 1
fi
