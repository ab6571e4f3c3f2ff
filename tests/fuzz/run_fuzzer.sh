#!/usr/bin/env bash
# Builds one libFuzzer target with clang (ASan + UBSan) and runs it for a
# bounded time from an empty corpus. Any crash, sanitizer report or leak
# fails the run.
#
#   run_fuzzer.sh <work dir> <seconds> <fuzzer source> <project source>...
set -euo pipefail

WORK="$1"; SECONDS_TO_RUN="$2"; FUZZER="$3"; shift 3
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
NAME="$(basename "$FUZZER" .cpp)"
mkdir -p "$WORK/$NAME.corpus"

sources=()
for source in "$@"; do sources+=("$ROOT/$source"); done

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$ROOT/src" -o "$WORK/$NAME" "$ROOT/$FUZZER" "${sources[@]}" -lpthread

"$WORK/$NAME" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$WORK/$NAME-" "$WORK/$NAME.corpus" 2>&1 | tail -n 15
