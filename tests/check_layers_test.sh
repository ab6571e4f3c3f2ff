#!/usr/bin/env bash
# The layer check must reject what it exists to reject: a planted upward
# include, a dependency cycle in the link lines, and a file outside every
# library; and it must pass the tree as it is.
# Usage: check_layers_test.sh <source root> <build>/layers.txt
set -euo pipefail
ROOT="$1"; LAYERS="$2"
CHECK="$(dirname "${BASH_SOURCE[0]}")/check_layers.sh"
WORK="$(mktemp -d)"; trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$CHECK" "$ROOT" "$LAYERS" >/dev/null || fail "the tree as it is does not pass"

# A planted upward include: the core layer reaching up into the protocol handlers.
mkdir -p "$WORK/upward"; cp -r "$ROOT/src" "$WORK/upward/"
printf '#include "process/CUserList.h"\n' >>"$WORK/upward/src/framework/core/NObject.cpp"
out="$("$CHECK" "$WORK/upward" "$LAYERS" || true)"
grep -q 'framework/core/NObject.cpp (hsvr_core) may not include process/CUserList.h' <<<"$out" \
  || fail "upward include not reported: $out"

# A sideways include between two service libraries that do not depend on each other.
mkdir -p "$WORK/sideways"; cp -r "$ROOT/src" "$WORK/sideways/"
printf '#include "shell/filter/CPermissionIpList.h"\n' >>"$WORK/sideways/src/shell/log/NFileLog.cpp"
"$CHECK" "$WORK/sideways" "$LAYERS" >/dev/null && fail "sideways include not reported"

# The ODBC headers outside framework/odbc, directly and through one of its
# headers that includes them.
mkdir -p "$WORK/odbc"; cp -r "$ROOT/src" "$WORK/odbc/"
printf '#include <sql.h>\n' >>"$WORK/odbc/src/db/CCharacterDB.cpp"
printf '#include "framework/odbc/NODBCSessionHandler.h"\n' >>"$WORK/odbc/src/db/CIPInfoDB.cpp"
out="$("$CHECK" "$WORK/odbc" "$LAYERS" || true)"
grep -q 'ODBC header outside framework/odbc: db/CCharacterDB.cpp' <<<"$out" \
  || fail "ODBC header in db/ not reported: $out"
grep -q 'db/CIPInfoDB.cpp includes framework/odbc/NODBCSessionHandler.h' <<<"$out" \
  || fail "ODBC header through framework/odbc not reported: $out"

# A cycle in the link lines: the core depending on a library that depends on it.
sed -E 's/^(hsvr_core [^ ]+)(.*)$/\1\2 hsvr_process/' "$LAYERS" >"$WORK/cycle.txt"
out="$("$CHECK" "$ROOT" "$WORK/cycle.txt" || true)"
grep -q 'dependency cycle' <<<"$out" || fail "cycle not reported: $out"

# A file in a folder that no library owns.
mkdir -p "$WORK/stray"; cp -r "$ROOT/src" "$WORK/stray/"
mkdir -p "$WORK/stray/src/nowhere"; printf '#pragma once\n' >"$WORK/stray/src/nowhere/X.h"
"$CHECK" "$WORK/stray" "$LAYERS" >/dev/null && fail "file outside every library not reported"
echo "layer check rejects upward includes, ODBC headers above their layer, cycles and stray files"
