#!/usr/bin/env bash
# The layer check. Usage: check_layers.sh <source root> <build>/layers.txt
#
# layers.txt is written by CMake from the hsvr_library calls: one line per
# library with its name, its folder under src/ and the libraries it links
# (DEPENDS). From those lines alone this script decides what each file may
# include, so the link lines and the includes cannot disagree. It fails when
#   - the declared dependencies form a cycle, or name a library that is not declared;
#   - a file under src/ belongs to no library;
#   - a file includes a header of a library that its own library does not
#     depend on, directly or through others (an upward or sideways include);
#   - a C or POSIX system header is included outside the platform layer;
#   - an ODBC header (<sql.h>, <sqlext.h>, ...) is included outside framework/odbc,
#     directly or through a header of framework/odbc that includes one.
set -euo pipefail
SRC="$1/src"
LAYERS="$2"
status=0

# C and POSIX headers (<unistd.h>, <sys/epoll.h>, <pthread.h>, ...) belong to framework/platform.
while IFS= read -r hit; do
  echo "system header outside the platform layer: $hit"; status=1
done < <(grep -rnE '^#include <[a-z0-9_/]+\.h>' "$SRC" --include='*.h' --include='*.cpp' \
           | grep -v "^$SRC/framework/platform/" | grep -vE '<(sql|sqlext|lua|lauxlib|lualib)\.h>' || true)

# ODBC's headers belong to framework/odbc; the layers above write a database
# call with NODBCCall, DBResult and DBTypes. `odbc_leak` collects the headers
# of framework/odbc that bring an ODBC header in, directly or through each other.
ODBC_INCLUDE='^#include <(sql|sqlext|sqltypes|sqlucode)\.h>'
declare -A odbc_leak=()
changed=1
while ((changed)); do
  changed=0
  for header in "$SRC"/framework/odbc/*.h; do
    relative="framework/odbc/${header##*/}"
    [[ -z "${odbc_leak[$relative]:-}" ]] || continue
    leaks=0
    grep -qE "$ODBC_INCLUDE" "$header" && leaks=1
    while IFS= read -r included; do
      [[ -n "${odbc_leak[$included]:-}" ]] && leaks=1
    done < <(sed -nE 's/^#include "([^"]+)".*/\1/p' "$header")
    if ((leaks)); then odbc_leak[$relative]=1; changed=1; fi
  done
done
while IFS= read -r file; do
  relative="${file#"$SRC"/}"
  [[ "$relative" == framework/odbc/* ]] && continue
  while IFS= read -r hit; do
    echo "ODBC header outside framework/odbc: $relative:$hit"; status=1
  done < <(grep -nE "$ODBC_INCLUDE" "$file" || true)
  while IFS= read -r included; do
    if [[ -n "${odbc_leak[$included]:-}" ]]; then
      echo "$relative includes $included, which brings in the ODBC headers"; status=1
    fi
  done < <(sed -nE 's/^#include "([^"]+)".*/\1/p' "$file")
done < <(find "$SRC" -type f \( -name '*.h' -o -name '*.cpp' \))

declare -A dir_of=() deps_of=() lib_at=()
while read -r name dir deps; do
  [[ -n "$name" ]] || continue
  dir_of[$name]="$dir"; deps_of[$name]="$deps"; lib_at[$dir]="$name"
done <"$LAYERS"
if ((${#dir_of[@]} == 0)); then echo "no layers in $LAYERS"; exit 1; fi

for name in "${!deps_of[@]}"; do
  for dep in ${deps_of[$name]}; do
    [[ -n "${dir_of[$dep]:-}" ]] || { echo "$name depends on $dep, which is not a layer"; status=1; }
  done
done

# Depth-first walk: colour 1 while on the path (a dependency reached again
# while on the path is a cycle), 2 when done; reach[lib] collects everything
# below lib.
declare -A colour=() reach=()
visit() {
  local name="$1" dep
  colour[$name]=1
  local below=""
  for dep in ${deps_of[$name]}; do
    [[ -n "${dir_of[$dep]:-}" ]] || continue
    if [[ "${colour[$dep]:-0}" == 1 ]]; then
      echo "dependency cycle: $name -> $dep"; status=1; continue
    fi
    [[ "${colour[$dep]:-0}" == 2 ]] || visit "$dep"
    below+=" $dep ${reach[$dep]}"
  done
  reach[$name]="$below"
  colour[$name]=2
}
for name in "${!dir_of[@]}"; do
  [[ "${colour[$name]:-0}" == 2 ]] || visit "$name"
done

# Sets `owner` to the library owning a path under src/: the one with the
# longest folder that contains it (empty when none). Folders are remembered.
declare -A owner_of_dir=()
find_owner() {
  local folder="${1%/*}" path
  [[ "$1" == */* ]] || { owner=""; return; }
  if [[ -z "${owner_of_dir[$folder]+set}" ]]; then
    path="$1"; owner_of_dir[$folder]=""
    while [[ "$path" == */* ]]; do
      path="${path%/*}"
      if [[ -n "${lib_at[$path]:-}" ]]; then owner_of_dir[$folder]="${lib_at[$path]}"; break; fi
    done
  fi
  owner="${owner_of_dir[$folder]}"
}

while IFS= read -r file; do
  relative="${file#"$SRC"/}"
  find_owner "$relative"; own="$owner"
  if [[ -z "$own" ]]; then echo "$relative belongs to no library"; status=1; continue; fi
  allowed=" $own ${reach[$own]} "
  while IFS= read -r included; do
    find_owner "$included"; target="$owner"
    [[ -n "$target" ]] || continue  # not a header of ours (tests' helpers, tools)
    if [[ "$allowed" != *" $target "* ]]; then
      echo "$relative ($own) may not include $included ($target)"; status=1
    fi
  done < <(sed -nE 's/^#include "([^"]+)".*/\1/p' "$file")
done < <(find "$SRC" -type f \( -name '*.h' -o -name '*.cpp' \))
exit $status
