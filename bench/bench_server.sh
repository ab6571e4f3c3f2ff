# Sourced by the benchmarks that run a server (login.sh, storm.sh, guess.sh): builds the Release
# programs, gives the benchmark accounts their characters, prepares a working
# directory and starts the account-server simulator and a CharacterServer
# there. Every process started here is stopped when the script exits.
#
# Set before sourcing: ROOT (the work tree). Reads LOGIN_BUILD and JOBS.
BUILD="${LOGIN_BUILD:-$ROOT/build-bench}"
DB_DIR="$ROOT/run/db"
BENCH_PIDS=()

bench_cleanup() {
  local pid
  for pid in "${BENCH_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${BENCH_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  BENCH_PIDS=()
}
trap bench_cleanup EXIT

# bench_build TARGET...: a Release build in build-bench/ (none with LOGIN_BUILD).
bench_build() {
  "$ROOT/scripts/install-deps.sh"
  [[ -n "${LOGIN_BUILD:-}" ]] && return 0
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DHSVR_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j "${JOBS:-2}" --target CharacterServer dbpwcrypt account_server_sim "$@" \
    >/dev/null
}

# bench_characters FIRST LAST: three characters on every account of the range;
# only the missing ones are made. Starts the private cluster first.
bench_characters() {
  "$ROOT/scripts/db/cluster.sh" start >/dev/null
  "$ROOT/scripts/db/cluster.sh" psql character -q -v ON_ERROR_STOP=1 -At \
    -v first="$1" -v last="$2" <<'SQL' | sed 's/^/bench: characters added: /'
SELECT count(admin_add_character(a, s, 'lb' || a || 's' || s, 0, 'town01', 100, 100 + s))
  FROM generate_series(:first, :last) AS a, generate_series(0, 2) AS s
 WHERE NOT EXISTS (SELECT 1 FROM charinfo c WHERE c.aid = a AND c.slot = s);
SQL
}

# bench_second_password FIRST LAST CODE: every account of the range has the
# second password CODE (status 1: it is asked for after the list).
bench_second_password() {
  "$ROOT/scripts/db/cluster.sh" start >/dev/null
  "$ROOT/scripts/db/cluster.sh" psql global -q -v ON_ERROR_STOP=1 -At \
    -v first="$1" -v last="$2" -v code="$3" <<'SQL' >/dev/null
DELETE FROM secondpw WHERE aid BETWEEN :first AND :last;
SELECT admin_add_account(a, :'code') FROM generate_series(:first, :last) AS a;
SQL
}

# bench_workdir WORK: a fresh working directory for the server.
bench_workdir() {
  local work="$1"
  rm -rf "$work"
  "$ROOT/run-template/install.sh" "$work" "$BUILD/tools/dbpwcrypt/dbpwcrypt" "$DB_DIR/password"
  cp "$DB_DIR"/{global,ipinfo,characterlog,character}.dsn "$work/"
  printf '[ip]\npublic=127.0.0.1\nprivate=127.0.0.1\n' >"$work/myip.ini"
  # The admin endpoint on any free port, so a server of the run command keeps its own.
  printf '\nADMIN_LISTEN 127.0.0.1:0\n' >>"$work/character.config.txt"
  mkdir -p "$work/tmp"
}

# bench_wait_for_ports PORT...: waits (up to 10 minutes) until nothing listens
# on the seeded list's ports on 127.0.0.1; on a shared machine another work
# tree's benchmark may be using them.
bench_wait_for_ports() {
  local port busy
  for ((waited = 0; waited < 600; waited += 5)); do
    busy=""
    for port in "$@"; do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then busy="$port"; fi
    done
    [[ -z "$busy" ]] && return 0
    ((waited % 60 == 0)) && echo "bench: port $busy is in use (another benchmark?); waiting"
    sleep 5
  done
  echo "bench: port $busy stayed in use"; exit 1
}

# bench_account_sim OUT PORT FIRST LAST: the account-server simulator
# admitting FIRST..LAST on PORT (0: any free one), its output in OUT; sets
# SIM_PORT to the port it listens on.
bench_account_sim() {
  local out="$1"
  "$BUILD/tools/peersim/account_server_sim" 127.0.0.1 "$2" "$3-$4" >"$out" 2>&1 &
  local sim=$!
  BENCH_PIDS+=("$sim")
  SIM_PORT=""
  for _ in $(seq 1 50); do
    SIM_PORT="$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$out")"
    [[ -n "$SIM_PORT" ]] && return 0
    kill -0 "$sim" 2>/dev/null || { cat "$out"; exit 1; }
    sleep 0.1
  done
  echo "bench: the account-server simulator did not start"; exit 1
}

# bench_server WORK: starts CharacterServer in WORK and waits until it listens
# and its account link is up; sets SERVER (its pid) and PORT (the client port).
bench_server() {
  local work="$1"
  # Its own lock folder, so a server started by the run command does not refuse it.
  (cd "$work" && HSVR_TEST_LOCK_DIR="$work/tmp" exec "$BUILD/src/shell/CharacterServer" \
     </dev/null >"$work/server.out" 2>&1) &
  SERVER=$!
  BENCH_PIDS=("$SERVER" "${BENCH_PIDS[@]}")
  PORT=""
  for _ in $(seq 1 300); do
    PORT="$(grep -ho '\[USER\] listen [0-9.]*:[0-9]*' "$work"/logs/CriticalErrorHSVR*.txt 2>/dev/null \
              | tail -1 | sed 's/.*://')" || true
    [[ -n "$PORT" ]] && break
    sleep 0.1
  done
  [[ -n "$PORT" ]] || { echo "bench: the server did not start listening"; cat "$work/server.out"; exit 1; }
  # Clients that enter before the account link is up wait for an answer that never comes.
  local link='\[AccountClient\] connect complete'
  for _ in $(seq 1 200); do
    grep -qs "$link" "$work"/logs/CriticalErrorHSVR*.txt && break
    sleep 0.1
  done
  grep -qs "$link" "$work"/logs/CriticalErrorHSVR*.txt \
    || { echo "bench: the server did not reach the account-server simulator"; exit 1; }
  sleep 1  # the link turns active in a later pass
}
