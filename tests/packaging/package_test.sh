#!/usr/bin/env bash
# Builds the Debian package from the test's build tree into a folder of its
# own and checks what an operator gets: the files and where they go, the
# conffiles, the dependencies, the maintainer scripts, no simulator, lintian
# without error, and a unit systemd-analyze accepts. Skipped (exit 77) when
# the packaging tools are not installed.
#
#   package_test.sh <source dir> <build dir>
set -euo pipefail

SRC="$1"; BUILD="$2"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian fakeroot systemd-analyze; do
  if ! command -v "$tool" >/dev/null; then echo "skipped: no $tool"; exit 77; fi
done
OUT="$(mktemp -d "${TMPDIR:-/tmp}/hsvr-package.XXXXXX")"
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb="$("$SRC/scripts/package.sh" "$BUILD" "$OUT" | tail -n 1)"
[[ -f "$deb" ]] || fail "no package: $deb"
contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
for path in ./usr/bin/CharacterServer ./usr/bin/dbpwcrypt \
            ./etc/hsvr/character.config.txt ./etc/hsvr/startmap.lua ./etc/hsvr/character.dsn \
            ./etc/hsvr/character.PermissionIpList.txt \
            ./lib/systemd/system/hsvr.service ./usr/lib/tmpfiles.d/hsvr.conf \
            ./usr/share/hsvr/sql/README.md ./usr/share/hsvr/sample/character.config.txt \
            ./usr/share/doc/hsvr/copyright ./usr/share/doc/hsvr/changelog.gz; do
  grep -qxF "$path" <<<"$contents" || fail "$path missing from the package"
done
# The schema as its migrations: sql/<database>/NNNN_<name>.sql for each database.
for database in global ipinfo characterlog character; do
  grep -qE "^\./usr/share/hsvr/sql/$database/[0-9]{4}_[^/]+\.sql$" <<<"$contents" ||
    fail "no migration of $database in the package"
done
if grep -E 'sim($|_)|peersim' <<<"$contents"; then fail "a simulator is in the package"; fi

control="$OUT/control"
mkdir -p "$control" "$OUT/root"
dpkg-deb --control "$deb" "$control"
dpkg-deb --extract "$deb" "$OUT/root"
grep -qxF /etc/hsvr/character.config.txt "$control/conffiles" || fail "the configuration is no conffile"
[[ "$(wc -l <"$control/conffiles")" -eq 13 ]] || fail "conffiles: $(cat "$control/conffiles")"
depends="$(sed -n 's/^Depends: //p' "$control/control")"
for package in odbc-postgresql unixodbc liblua5.1-0 adduser; do
  grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done
grep -q "adduser --system --group" "$control/postinst" || fail "postinst makes no user"
grep -q "chmod 750 /etc/hsvr" "$control/postinst" || fail "postinst leaves /etc/hsvr open"

unit="$OUT/root/lib/systemd/system/hsvr.service"
grep -qx "Type=notify" "$unit" || fail "the unit is not Type=notify"
grep -q "^ExecStart=/usr/bin/CharacterServer .*--config-dir /etc/hsvr" "$unit" || fail "ExecStart: $(grep ExecStart "$unit")"
# The unit as packaged, its program pointed at this build's (not installed here).
sed "s|^ExecStart=/usr/bin/CharacterServer |ExecStart=$BUILD/src/shell/CharacterServer |" "$unit" \
  >"$OUT/hsvr.service"
verify="$(systemd-analyze verify "$OUT/hsvr.service" 2>&1)" || fail "systemd-analyze verify: $verify"
[[ -z "$verify" ]] || fail "systemd-analyze verify complains: $verify"
echo "package ok: $deb"
