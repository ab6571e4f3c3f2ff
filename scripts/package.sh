#!/usr/bin/env bash
# Builds the Debian package of the server with CPack and checks it with
# lintian (no error allowed). Uses the build tree given (default build/,
# configured when missing); the package lands in <build>/package/ unless an
# output folder is given.
#
#   scripts/package.sh [<build dir> [<output dir>]]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="${2:-$BUILD/package}"
"$ROOT/scripts/install-deps.sh"

if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Only what the package holds; the install step does not build the rest.
cmake --build "$BUILD" -j"$(nproc)" --target CharacterServer dbpwcrypt hsvr_changelog
mkdir -p "$OUT"
(cd "$BUILD" && cpack -G DEB -B "$OUT" >"$OUT/cpack.log") || { cat "$OUT/cpack.log" >&2; exit 1; }
deb="$(ls -t "$OUT"/hsvr_*.deb | head -n 1)"
# The package is checked as an archive would check it; warnings are listed.
lintian --fail-on error --suppress-tags binary-without-manpage "$deb"
echo "$deb"
