#!/bin/bash
# Builds the image libraries the framework needs for Windows, which Debian ships for MinGW-w64
# only as sources: libpng and libjpeg-turbo, static, from Debian's own source packages (the
# archive this machine already installs from), into a cached prefix outside the repository.
#   scripts/mingw-libraries.sh PREFIX
# Quiet when the prefix is complete; prints the build log only on failure.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:?usage: scripts/mingw-libraries.sh PREFIX}
[[ -f $prefix/lib/libpng.a && -f $prefix/lib/libjpeg.a ]] && exit 0

work=$prefix.work
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
log=$work/build.log
trap 'echo "mingw-libraries: failed; see $log" >&2; tail -40 "$log" >&2' ERR

# A private apt configuration that knows only the source indices of the Debian archive entries
# the system already uses: the system's own lists and configuration stay as they are.
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
  'Identifier: Packages' 'Origin: Debian' 'Component: main' | sort -u |
  sed 's/^/deb-src /' >"$work/apt/sources.list"
[[ -s $work/apt/sources.list ]] || { echo "mingw-libraries: apt knows no Debian archive" >&2; exit 1; }
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/none"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" -q update >>"$log" 2>&1
# The newest source of each, else the release's own (a mirror may lack a security update's
# source).
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
for package in libpng1.6 libjpeg-turbo; do
  (cd "$work/src" && { apt-get "${apt_options[@]}" -q source "$package" ||
    apt-get "${apt_options[@]}" -q source "$package/$codename"; } >>"$log" 2>&1)
done

toolchain=$repo/cmake/mingw-w64-x86_64.cmake
build() { # source folder, cmake options...
  local source=$1
  shift
  cmake -S "$source" -B "$source/build-mingw" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >>"$log" 2>&1
  cmake --build "$source/build-mingw" -j"$(nproc)" >>"$log" 2>&1
  cmake --install "$source/build-mingw" >>"$log" 2>&1
}
build "$(echo "$work"/src/libpng1.6-*/)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
# No SIMD: it needs nasm, and the program decodes one small image.
build "$(echo "$work"/src/libjpeg-turbo-*/)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DCMAKE_SYSTEM_PROCESSOR=AMD64
# The framework compiles the library's internals (it defines JPEG_INTERNALS), which want the
# private header beside the public ones.
cp "$(echo "$work"/src/libjpeg-turbo-*/)jpegint.h" "$prefix/include/"
# The framework includes the library's headers inside a namespace of its own; the Windows
# configuration leaves `boolean` to rpcndr.h when that was read first, which declares it outside
# that namespace. The same typedef is always made instead (a repeated typedef of the same type is
# valid C and C++).
sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#/d}' "$prefix/include/jconfig.h"
rm -rf "$work"
