#!/usr/bin/env bash
# Builds VORN and runs every test: once plain, once under AddressSanitizer and
# UBSan; then the walk, host-drive and manifest tests, where directories are
# read and rows written on threads of their own, under ThreadSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
scripts/ensure-packages --tests
jobs=$(nproc)
for preset in release sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
