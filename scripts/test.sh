#!/bin/bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh            the normal build
#   scripts/test.sh asan       the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh tsan       the engine and device tests under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-normal}
case $variant in
  normal) dir=build;      args=();                                   select=() ;;
  asan)   dir=build-asan; args=(-DKRM_SANITIZE=address,undefined);  select=() ;;
  tsan)   dir=build-tsan; args=(-DKRM_SANITIZE=thread);             select=(-L threads) ;;
  *) echo "usage: scripts/test.sh [normal|asan|tsan]" >&2; exit 2 ;;
esac
bash scripts/build.sh "$dir" "${args[@]}"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$dir" --output-on-failure -j2 "${select[@]}"
