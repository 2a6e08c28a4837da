#!/bin/bash
# Installs what is missing, cross-builds the Windows program with MinGW-w64 and runs its tests
# under Wine.
#   scripts/windows.sh [BUILD_DIR] [extra cmake arguments...]
# BUILD_DIR is build-windows unless the first argument names a folder (one that begins with '-'
# is a CMake argument). The CMake arguments reach the Windows build's configuration, so that a
# maker's build is this command too, for example in a folder of its own:
#   scripts/windows.sh build-maker -DKRM_UPDATE_FILES=/path/to/folder -DBUILD_TESTING=OFF -DKRM_TOOLS=OFF
# A folder keeps the settings it was configured with (CMake's cache) until they are given again.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-windows
if [[ $# -gt 0 && $1 != -* ]]; then
  dir=${1:-build-windows}
  shift
fi
bash scripts/setup.sh windows
# The tests under Wine are driven from Linux: the emulated USB bus, the demo launcher, the
# update-file writer and the HID backend's device test are Linux programs, built in the Linux
# build folder (shared with scripts/test.sh, so mostly built already).
linux=${KRM_LINUX_BUILD:-build}
bash scripts/build.sh "$linux" --target demo WineHidTest
# Built once per machine, outside the repository: the libraries Debian has for MinGW-w64 only
# as sources, and the Wine prefix the tests copy (KRM_WINE_TEMPLATE: another one, for checkouts
# whose tests need a template of their own).
cache=${XDG_CACHE_HOME:-$HOME/.cache}/krm-updater
bash scripts/mingw-libraries.sh "$cache/mingw-w64"
bash scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKRM_MINGW_PREFIX="$cache/mingw-w64" -DKRM_WINE_TEMPLATE="${KRM_WINE_TEMPLATE:-$cache/wine-template}" \
  -DKRM_LINUX_BUILD="$PWD/$linux" "$@"
ctest --test-dir "$dir" --output-on-failure -j2
