#!/bin/bash
# Installs what is missing, builds what the updater needs, and starts it.
#   scripts/run.sh          the demo: demo update files beside the program, and an emulated
#                           KRM-A5 plugged in on a umockdev bus; no controller needed
#   scripts/run.sh --real   the same program with a real controller and no emulation: the
#                           controller's update files go beside build/bin/KRMUpdateProgram, and
#                           the udev rule must be installed (see the README)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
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
    "$bin/mkupd" --demo "$bin" "$demo_model" "$demo_version" "$demo_records" "$demo_records"
    exec umockdev-wrapper "$bin/krm-demo" "$bin/KRMUpdateProgram"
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
