#!/usr/bin/env bash
# Fails when a source file includes a C system header outside the platform
# layer, or a layer includes from a layer above it.
set -euo pipefail
SRC="$1/src"
status=0

# C and POSIX headers (<unistd.h>, <sys/epoll.h>, <pthread.h>, ...) belong to framework/platform.
while IFS= read -r hit; do
  echo "system header outside the platform layer: $hit"; status=1
done < <(grep -rnE '^#include <[a-z0-9_/]+\.h>' "$SRC" --include='*.h' --include='*.cpp' \
           | grep -v "^$SRC/framework/platform/" | grep -vE '<(sql|sqlext|lua|lauxlib|lualib)\.h>' || true)

# Which layers a layer may include (besides itself).
declare -A allowed=(
  [framework/platform]=""
  [framework/core]="framework/platform"
  [framework/odbc]="framework/core framework/platform"
  [shell]="framework/platform framework/core framework/network framework/odbc process Server Client db"
  [framework/network]="framework/core framework/platform"
  [process]="framework/platform framework/core framework/network framework/odbc shell db"
  [db]="framework/platform framework/core framework/network framework/odbc"
  [Client]="framework/platform framework/core framework/network shell process"
  [Server]="framework/platform framework/core framework/network shell process"
)
for layer in "${!allowed[@]}"; do
  [[ -d "$SRC/$layer" ]] || continue
  while IFS= read -r line; do
    file="${line%%:*}"; included="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")"
    ok=0
    for permitted in "$layer" ${allowed[$layer]}; do
      [[ "$included" == "$permitted/"* ]] && ok=1
    done
    if ((ok == 0)); then echo "$file: $layer may not include $included"; status=1; fi
  done < <(grep -rnE '^#include "' "$SRC/$layer" || true)
done
exit $status
