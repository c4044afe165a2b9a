#!/usr/bin/env bash
# Builds VORN and starts it; every argument is passed on.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/ensure-packages"
if [ ! -x "$here/build/release/vorn" ]; then
  echo "run.sh: building VORN, the first time only; this may take a few minutes" >&2
fi
cmake --preset release -S "$here" >/dev/null
cmake --build "$here/build/release" --target vorn >/dev/null
exec "$here/build/release/vorn" "$@"
