#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ and runs each for FUZZ_SECONDS
# (default 60), seeded from our own files and the shared fixtures. Exits
# non-zero when any target found a crash; the input that did it is left
# in build-fuzz/crashes/ (turn it into a unit test fixture).
#   fuzz/run.sh [target...]      e.g. fuzz/run.sh fuzz_font
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
fixtures=../shared/fixtures

CC=clang CXX=clang++ cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "$(nproc)" > "$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

# target: our own seed files, the fixture folder, the largest input.
declare -A own=(
  [fuzz_font]="assets/PC8X14"
  [fuzz_title]="assets/title.pcx"
  [fuzz_wad]="assets/base.wad"
  [fuzz_project]="fuzz/seeds/project"
  [fuzz_preview]="fuzz/seeds/project docs/sample.brx"
  [fuzz_map]="fuzz/seeds/map tests/golden"
  [fuzz_build_text]="fuzz/seeds/build"
)
declare -A shared=(
  [fuzz_font]="fonts"
  [fuzz_title]=""
  [fuzz_wad]="wad"
  [fuzz_project]=""
  [fuzz_preview]=""
  [fuzz_map]="maps"
  [fuzz_build_text]=""
)
declare -A maxlen=(
  [fuzz_font]=16384
  [fuzz_title]=65536
  [fuzz_wad]=65536
  [fuzz_project]=65536
  [fuzz_preview]=65536
  [fuzz_map]=65536
  [fuzz_build_text]=16384
)

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_font fuzz_title fuzz_wad fuzz_project fuzz_preview fuzz_map fuzz_build_text)

failed=()
mkdir -p "$build/crashes"
for t in "${targets[@]}"; do
  if [ ! -x "$build/$t" ]; then
    echo "fuzz: $t is not built yet, skipped"
    continue
  fi
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  for f in ${own[$t]}; do
    if [ -d "$f" ]; then cp "$f"/* "$corpus"/; elif [ -f "$f" ]; then cp "$f" "$corpus"/; fi
  done
  seeds=()
  if [ -n "${shared[$t]}" ]; then
    if [ -d "$fixtures/${shared[$t]}" ]; then
      seeds+=("$fixtures/${shared[$t]}")
    else
      echo "fuzz: $fixtures/${shared[$t]} is missing, $t runs on our own seeds only"
    fi
  fi
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -max_len="${maxlen[$t]}" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$t-" > "$build/$t.log" 2>&1; then
    tail -n 60 "$build/$t.log"
    failed+=("$t")
  else
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$build/$t.log" | sed "s/^/fuzz: $t /" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crashes in ${failed[*]}; inputs in $build/crashes/"
  exit 1
fi
echo "fuzz: no crash"
