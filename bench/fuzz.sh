#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset (each program named *_fuzz in
# build/fuzz/tests) for SECONDS seconds each, one after another.
#
#   bench/fuzz.sh [SECONDS]    default 60; ./test.sh runs it with a few
#
# Each target starts from its seeds (tests/fuzz/seeds/NAME for NAME_fuzz)
# and the corpus it grew before (build/fuzz/corpus/NAME, kept). An input
# that crashes a target is left as build/fuzz/crashes/NAME-crash-...; keep
# it as a seed beside the others once the fault is fixed. The status is 1
# when any target crashed.
set -euo pipefail

seconds=${1:-60}
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
jobs=$(($(nproc) < 6 ? $(nproc) : 6))
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$jobs"

shopt -s nullglob
targets=(build/fuzz/tests/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in build/fuzz/tests" >&2
  exit 1
fi
mkdir -p build/fuzz/crashes
failed=0
for target in "${targets[@]}"; do
  program=$(basename "$target")
  name=${program%_fuzz}
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "tests/fuzz/seeds/$name" ] && dirs+=("tests/fuzz/seeds/$name")
  echo "fuzz: $program for $seconds s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$name-" "${dirs[@]}" > "build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $program failed; see build/fuzz/$name.log:" >&2
    grep -E "^==[0-9]+==ERROR|SUMMARY|Test unit written" "build/fuzz/$name.log" >&2 || tail -5 "build/fuzz/$name.log" >&2
    failed=1
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "build/fuzz/$name.log" | tail -1 || true
  fi
done
exit "$failed"
