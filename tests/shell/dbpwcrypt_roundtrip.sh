#!/usr/bin/env bash
# The operator tool round-trips passwords (blanks, ';' and non-ASCII included),
# refuses a value whose length is not a multiple of 3, and gives the known
# encoding of a fixed password (the cipher parameters must not drift).
set -euo pipefail
TOOL="$1"

for password in 'hunter2' 'with blank; and semicolon' 'päss€' 'x'; do
  encoded="$(printf '%s\n' "$password" | "$TOOL" encode)"
  decoded="$("$TOOL" decode "$encoded")"
  if [[ "$decoded" != "$password" ]]; then
    echo "round trip failed: '$password' -> '$encoded' -> '$decoded'"; exit 1
  fi
  if [[ "$encoded" == *" "* || "$encoded" == *"/"* ]]; then
    echo "encoded value is not one configuration word: '$encoded'"; exit 1
  fi
done

[[ "$(printf 'hunter2\n' | "$TOOL" encode)" == "KQbKQZKmKK7wK7RK99KTb" ]] || { echo "known value changed"; exit 1; }

if "$TOOL" decode KKKKKKK 2>/dev/null; then echo "a 7-character value must fail"; exit 1; fi
if "$TOOL" 2>/dev/null; then echo "no arguments must fail"; exit 1; fi
echo "dbpwcrypt round trip ok"
