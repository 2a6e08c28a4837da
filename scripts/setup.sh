#!/bin/bash
# Installs every Debian package that building, running and testing the updater needs.
# Safe to run again; prints only on failure. Run as root (or through sudo).
#   scripts/setup.sh            the Linux program
#   scripts/setup.sh windows    the Linux program and the Windows one (scripts/windows.sh)
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  juce-modules-source libxrandr-dev libxinerama-dev libxcursor-dev libx11-dev libxext-dev
  libfreetype-dev libpng-dev libjpeg-dev
  libudev-dev libsystemd-dev
  # the program's own fonts are made from these (Arial metric twin; Japanese, Korean, Chinese
  # in the simplified and the traditional script)
  fonts-liberation2 fonts-noto-cjk python3-fonttools
  # tests: unit, device emulation, window tests, D-Bus mocks, fuzzing
  googletest libgtest-dev libgmock-dev
  umockdev libumockdev-dev libglib2.0-dev
  xvfb openbox xdotool x11-utils x11-xserver-utils imagemagick
  python3 python3-dbusmock dbus
  # the Debian package: dpkg-buildpackage with debhelper, and the checks the package test runs
  # on it (lintian, hardening-check, appstreamcli, desktop-file-validate); gio launches the
  # desktop entry as a desktop does
  dpkg-dev debhelper lintian devscripts appstream desktop-file-utils libglib2.0-bin
  clang libclang-rt-14-dev
)
if [[ ${1:-} == windows ]]; then
  packages+=(
    # the cross compiler, zlib for it (libpng and libjpeg-turbo are built from Debian's sources
    # by scripts/mingw-libraries.sh), Wine to run the program and its tests, the installer's
    # compiler; the locales' sources, from which the end-to-end tests make the locales that name
    # Windows' display language to Wine; what draws the product's icon for Windows and packs it
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis locales librsvg2-bin icoutils
  )
fi

# One look at dpkg's database for the whole list: this runs before every build and start, so
# with nothing missing it must cost next to nothing. A name dpkg does not know counts as missing.
declare -A installed=()
while read -r status name; do
  [[ $status == installed ]] && installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: installing packages failed (see above)" >&2
  exit 1
fi
rm -f "$log"
