#!/bin/bash
# Builds the benchmarks (Release), runs them in a private X session and prints each figure
# against its target; the same table, with the machine and the date, goes to
# docs/performance.md. Takes about six minutes; other load on the machine shows in the figures.
# The README's demo command is measured on the normal build folder, build/, which gets the demo
# built first if it lacks it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
doc=docs/performance.md

bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF --target KRMUpdateProgram mkupd \
  bench_minimal_window bench_transfer bench_startup bench_idle bench_validation bench_demo
bash scripts/build.sh build --target demo
bench() { echo "$PWD/$build/bench/$1/$1"; }

# A private X session (Xvfb and a window manager, held by xsession.py until its input closes
# when this script ends), with private HOME and runtime folders, so that an updater the user
# has open does not count as the running copy.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
coproc session { python3 tests/Window/xsession.py; }
for _ in DISPLAY HOME XDG_RUNTIME_DIR; do read -r line <&"${session[0]}"; eval "$line"; done
export LANGUAGE=en

# The updater as it is shipped: beside the update files of one model, of the largest size the
# format allows; and all six files of that size for the validation on its own.
mkdir "$work/updater" "$work/six"
cp -r "$build/bin/KRMUpdateProgram" "$build/bin/fonts" "$work/updater/"
"$build/bin/mkupd" "$work/updater" 1 100 65535 65535
for model in 1 2 3; do "$build/bin/mkupd" "$work/six" "$model" 100 65535 65535 "$model"; done
updater="$work/updater/KRMUpdateProgram"
minimal=$(bench bench_minimal_window)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows="$work/rows"
header="| Figure | Measured | Target | Met? |
|---|---|---|---|"
echo "$header"
# What the programs say on the side (the updater cannot reach logind here, for one) goes to a log.
log="$PWD/$build.bench.log"
{
  "$(bench bench_validation)" "$work/six"
  "$(bench bench_startup)" "$updater" "$minimal"
  "$(bench bench_demo)" "$PWD"
  umockdev-wrapper "$(bench bench_idle)" "$updater" "$minimal"
  "$(bench bench_transfer)" inprocess
  umockdev-wrapper "$(bench bench_transfer)" hidraw
} 2>"$log" | tee "$rows" || { tail -20 "$log"; exit 1; }
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The results replace what stands between the two markers of the document.
results="$work/results"
{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by \`bash bench/run.sh\` on: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"
  echo "$(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) RAM, Linux $(uname -r),"
  echo "Debian $(cat /etc/debian_version); load average $load_before before, $load_after after."
  echo
  echo "$header"
  cat "$rows"
} >"$results"
awk -v results="$results" '
  /<!-- results: begin -->/ { print; while ((getline line < results) > 0) print line; skip = 1; next }
  /<!-- results: end -->/ { skip = 0 }
  !skip' "$doc" >"$work/doc"
cp "$work/doc" "$doc"
echo "Written to $doc (load average $load_before before, $load_after after)."
