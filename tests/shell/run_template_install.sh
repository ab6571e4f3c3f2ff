#!/usr/bin/env bash
# run-template/install.sh copies every sample file and writes the password of
# a password file, encoded, into the three password keys.
set -euo pipefail
ROOT="$1"; TOOL="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

printf 'Cluster+Pw/9\n' >"$WORK/password"
"$ROOT/run-template/install.sh" "$WORK/run" "$TOOL" "$WORK/password"
for file in character.config.txt CharacterConfig.lua startmap.lua AccessibleMaplist.lua \
            SecondpwConfig.lua character.preventName.txt \
            character.preventAscii.txt character.RestrictedMapNameList.txt \
            character.PermissionIpList.txt; do
  [[ -f "$WORK/run/$file" ]] || { echo "missing $file"; exit 1; }
done
count=0
while read -r key value _; do
  case "$key" in
    GAME_DBPW|USER_DBPW|GLOBAL_DBPW)
      [[ "$("$TOOL" decode "$value")" == "Cluster+Pw/9" ]] || { echo "$key not encoded"; exit 1; }
      count=$((count + 1)) ;;
  esac
done <"$WORK/run/character.config.txt"
[[ $count -eq 3 ]] || { echo "expected 3 password keys, found $count"; exit 1; }
echo "run template install ok"
