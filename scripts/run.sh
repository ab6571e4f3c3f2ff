#!/usr/bin/env bash
# Builds and runs the character server. The server is assembled issue by issue;
# until its executable exists this builds the framework and says so.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j "${JOBS:-$(nproc)}"

if [[ -x "$ROOT/build/src/shell/CharacterServer" ]]; then
  exec "$ROOT/build/src/shell/CharacterServer" "$@"
fi
echo "CharacterServer is not assembled yet: the framework libraries built; run scripts/test.sh for the tests."
