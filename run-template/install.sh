#!/usr/bin/env bash
# Fills a working directory for the character server with the sample files of
# this folder: character.config.txt, the Lua scripts and the filter files.
# With a password file (the private cluster keeps one in run/db/password), the
# three database passwords of character.config.txt are encoded from it with
# the operator tool; otherwise the placeholder values stay.
#
#   run-template/install.sh <working dir> [<dbpwcrypt> <password file>]
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ $# -ne 1 && $# -ne 3 ]]; then
  echo "usage: $0 <working dir> [<dbpwcrypt> <password file>]" >&2
  exit 2
fi
DEST="$1"
mkdir -p "$DEST"
for file in character.config.txt CharacterConfig.lua startmap.lua AccessibleMaplist.lua \
            SecondpwConfig.lua character.preventName.txt character.preventAscii.txt \
            character.RestrictedMapNameList.txt character.PermissionIpList.txt; do
  cp "$HERE/$file" "$DEST/$file"
done

if [[ $# -eq 3 ]]; then
  TOOL="$2"; PASSWORD_FILE="$3"
  # The password goes to the tool on standard input, never on a command line.
  encoded="$("$TOOL" encode <"$PASSWORD_FILE")"
  tmp="$(mktemp "$DEST/.character.config.XXXXXX")"
  sed -E "s/^(GAME_DBPW|USER_DBPW|GLOBAL_DBPW)[[:blank:]].*$/\1 ${encoded}/" \
    "$DEST/character.config.txt" >"$tmp"
  chmod 600 "$tmp"
  mv "$tmp" "$DEST/character.config.txt"
fi
