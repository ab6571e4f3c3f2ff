#!/usr/bin/env bash
# A login storm against a freshly started CharacterServer (working directory
# run/storm/, the private cluster, the account-server simulator): that many
# simulated players start their connects within one second, from 16
# loopback addresses, each enters, reads its list and stays. Prints how many
# got their list, how many were refused, reset or timed out and why, the
# drain rate, p50/p99/max from connect to page count, the server's resident
# memory per client at the peak and its CPU time per login, and what the
# kernel counted on the way: connection requests dropped because the
# server's accept queue was full, and SYN retransmissions (counters of the
# whole machine: other programs' connections count too).
#
#   bench/storm.sh [clients=20000] [seconds to start them in=1, 0: as fast as they start]
#                  [driver threads=4]
#
# The descriptor limit of the server and the driver is raised to clients +
# 300 for the run; where the hard limit cannot be raised (that needs
# CAP_SYS_RESOURCE), the storm is cut to the clients that fit, and says so.
# The benchmark accounts are 3000000 and up, three characters each. Ports
# 7001 and 7002 come from the seeded server list and must be free.
# STORM_BACKLOG=<n> sets the server's CLIENT_LISTEN_BACKLOG for the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORK="$ROOT/run/storm"
CLIENTS="${1:-20000}"
SPREAD="${2:-1}"
THREADS="${3:-4}"
FIRST_AID=3000000
LAST_AID=$((FIRST_AID + CLIENTS - 1))
# shellcheck source=bench/bench_server.sh
source "$ROOT/bench/bench_server.sh"

# Each client holds one descriptor in the server and one in the driver; the
# server needs a few hundred of its own (listeners, database connections).
RESERVE=300
need=$((CLIENTS + RESERVE))
if (($(ulimit -Hn) < need)) && ! ulimit -Hn "$need" 2>/dev/null; then
  # Raising a hard limit needs CAP_SYS_RESOURCE, which a container may withhold.
  fit=$(($(ulimit -Hn) - RESERVE))
  echo "storm: the descriptor hard limit $(ulimit -Hn) cannot be raised to $need here;" \
       "running $fit clients instead of $CLIENTS"
  CLIENTS=$fit
  need=$((CLIENTS + RESERVE))
fi
ulimit -n "$need"
LAST_AID=$((FIRST_AID + CLIENTS - 1))

bench_build storm_bench
bench_characters "$FIRST_AID" "$LAST_AID"
bench_workdir "$WORK"
bench_wait_for_ports 7001 7002 7003
bench_account_sim "$WORK/account_server_sim.out" 7001 "$FIRST_AID" "$LAST_AID"
if [[ -n "${STORM_BACKLOG:-}" ]]; then
  echo "CLIENT_LISTEN_BACKLOG $STORM_BACKLOG" >>"$WORK/character.config.txt"
fi
bench_server "$WORK"

# TcpExt counters of the kernel, as "name value" lines.
tcp_counters() {
  awk '$1 == "TcpExt:" { if (!names) { for (i = 2; i <= NF; i++) name[i] = $i; names = 1 }
                         else for (i = 2; i <= NF; i++) print name[i], $i }' /proc/net/netstat
}
before="$(tcp_counters)"
status=0
"$BUILD/bench/storm_bench" "$SERVER" "$PORT" "$FIRST_AID" "$CLIENTS" "$SPREAD" 16 "$THREADS" || status=$?
after="$(tcp_counters)"
awk 'NR == FNR { was[$1] = $2; next }
     { grown[$1] = $2 - was[$1] }
     END { printf "kernel (whole machine): accept queue full %d (requests dropped %d), " \
                  "SYN retransmitted %d, SYN cookies sent %d\n",
                  grown["ListenOverflows"], grown["ListenDrops"], grown["TCPSynRetrans"],
                  grown["SyncookiesSent"] }' <(echo "$before") <(echo "$after")
grep -h "listen\|backlog" "$WORK"/logs/CriticalErrorHSVR*.txt | tail -2 | sed 's/^/server log: /'
exit $status
