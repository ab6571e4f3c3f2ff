#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing,
# so that a second run costs a few dpkg queries. Needs root (or sudo) only when
# something is missing.
set -euo pipefail

PACKAGES=(
  cmake
  g++
  make
  pkg-config
  libgtest-dev
  libgmock-dev
  # The private database cluster (server, psql, pgbench, pgcrypto), ODBC, and
  # libpq for the login benchmark's floor program.
  postgresql
  postgresql-contrib
  libpq-dev
  unixodbc-dev
  odbc-postgresql
  liblua5.1-0-dev
  # The command-line parser (header-only).
  libcli11-dev
  clang
  libclang-rt-14-dev
  # The status window's X11 back end (Xlib, core fonts), and the virtual
  # display, screenshot tool and synthetic input its tests use.
  libx11-dev
  xfonts-base
  xvfb
  x11-apps
  libxtst-dev
  # promtool, which checks the admin endpoint's metrics in the tests.
  prometheus
  # The Debian package and its checks (scripts/package.sh): dpkg-shlibdeps,
  # fakeroot, lintian, and systemd-analyze for the unit.
  dpkg-dev
  fakeroot
  lintian
  systemd
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
