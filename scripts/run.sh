#!/bin/bash
# Installs what is missing, builds what the updater needs, and starts it.
#   scripts/run.sh          the demo: demo update files in a folder of their own (build/demo),
#                           beside a link of the program, and an emulated KRM-A5 plugged in on a
#                           umockdev bus; no controller needed
#   scripts/run.sh --real   the same program with a real controller and no emulation: the
#                           controller's update files go beside build/bin/KRMUpdateProgram, and
#                           the udev rule must be installed (see the README)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
# The demo's own folder: demo firmware never lies where a real controller's goes (build/bin).
demo_dir=build/demo
# Demo firmware: a KRM-A5 at version 1.02 (the emulated controller reports 1.00), a few
# thousand records per image, about ten seconds of transfer at a real controller's pace.
demo_model=1
demo_version=102
demo_records=3000
# What opens every demo body (UpdateFileWriter::demoMarker).
demo_marker="KRM UPDATER DEMO FIRMWARE"

case ${1:-demo} in
  demo)
    bash scripts/build.sh build --target demo
    # Demo files that earlier versions of this script wrote beside the program go; files
    # without the demo marker are someone's firmware and stay.
    for file in "$bin"/*.UPD; do
      if grep -qs "$demo_marker" "$file"; then rm -f -- "$file"; fi
    done
    mkdir -p "$demo_dir"
    if grep -Ls "$demo_marker" "$demo_dir"/*.UPD | grep -q .; then
      echo "run.sh: $demo_dir holds update files that are not demo files; move them away and run again" >&2
      exit 1
    fi
    # The program takes its update files from the folder of its own file, links resolved: a hard
    # link (a copy across file systems) there, made again every time, as a build replaces the
    # program; its fonts through a link to the build's.
    if [[ ! "$bin/KRMUpdateProgram" -ef "$demo_dir/KRMUpdateProgram" ]]; then
      ln -f "$bin/KRMUpdateProgram" "$demo_dir/" 2>/dev/null || cp -f "$bin/KRMUpdateProgram" "$demo_dir/"
    fi
    ln -sfn ../bin/fonts "$demo_dir/fonts"
    "$bin/mkupd" --demo --replace "$demo_dir" "$demo_model" "$demo_version" "$demo_records" "$demo_records"
    exec umockdev-wrapper "$bin/krm-demo" "$demo_dir/KRMUpdateProgram"
    ;;
  --real)
    bash scripts/build.sh build --target KRMUpdateProgram
    if grep -lqs "$demo_marker" "$bin"/*.UPD; then
      echo "run.sh: $bin holds demo update files; replace them with the controller's real update files" >&2
      echo "        (remove $bin/*.UPD, then copy the real ones there) and run again" >&2
      exit 1
    fi
    exec "$bin/KRMUpdateProgram"
    ;;
  *)
    echo "usage: scripts/run.sh [--real]" >&2
    exit 2
    ;;
esac
