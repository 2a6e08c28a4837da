#!/bin/bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for a bounded time over a scratch copy of its corpus, so the
# committed corpus never grows by itself. Fails on any crash, leak, time-out, sanitizer report
# or broken property; the input that did it is kept in build-fuzz/fuzz/artifacts.
#   fuzz/run.sh [SECONDS]      seconds per target (default 45)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-45}
dir=build-fuzz
targets=(update_files transfer text bitmap)
# Longest input per target: an update file of some hundred records, some hundred replies, a
# language file with a line beyond the parser's 2048-byte buffer, a bitmap of a few thousand
# pixels.
declare -A max_len=([update_files]=8192 [transfer]=2048 [text]=8192 [bitmap]=16384)
rss_limit_mb=2048
timeout_s=10 # one input; the slowest take milliseconds
# Line tables are all that sanitizer reports need, and build far faster than full debug data.
optimise="-O1 -gline-tables-only -DNDEBUG"

export CC=clang CXX=clang++
started=$SECONDS
bash scripts/build.sh "$dir" -DKRM_FUZZ=ON -DBUILD_TESTING=OFF -DKRM_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$optimise" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$optimise" --target "${targets[@]/#/fuzz_}"
echo "fuzz: built in $((SECONDS - started)) s"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$dir/fuzz/artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for target in "${targets[@]}"; do
  mkdir "$scratch/$target"
  cp fuzz/corpus/"$target"/* "$scratch/$target/"
  log="$dir/fuzz/$target.log"
  if "$dir/fuzz/fuzz_$target" "$scratch/$target" -max_total_time="$seconds" \
      -max_len="${max_len[$target]}" -rss_limit_mb="$rss_limit_mb" -timeout="$timeout_s" \
      -print_final_stats=1 -artifact_prefix="$dir/fuzz/artifacts/$target-" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    corpus=$(ls "$scratch/$target" | wc -l)
    echo "fuzz: $target: $runs executions in $seconds s, corpus $corpus inputs, no findings"
  else
    tail -60 "$log"
    echo "fuzz: $target FAILED (log $log, input in $dir/fuzz/artifacts)" >&2
    failed=1
  fi
done
exit $failed
