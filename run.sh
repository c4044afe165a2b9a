#!/usr/bin/env bash
# Builds VORN and starts it; every argument is passed on.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/ensure-packages"
cmake --preset release -S "$here" >/dev/null
cmake --build "$here/build/release" --target vorn >/dev/null
exec "$here/build/release/vorn" "$@"
