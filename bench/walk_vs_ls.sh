#!/usr/bin/env bash
# Times the tree walk against `ls -lR` on the same tree.
#   bench/walk_vs_ls.sh [BUILD_DIR] [TREE]
# BUILD_DIR defaults to build/release; without TREE, walk_bench generates one.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/release}"
bench="$build/bench/walk_bench"
if [[ ! -x "$bench" ]]; then
  echo "walk_bench not built in $build (cmake --build $build --target walk_bench)" >&2
  exit 2
fi
shift || true
exec "$bench" "$@"
