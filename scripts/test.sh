#!/usr/bin/env bash
# The whole test suite from a fresh Debian machine: install what is missing,
# configure, build, run every test with CTest, then build the network,
# process and end-to-end tests (with the server and the simulators they start)
# once more under AddressSanitizer and UndefinedBehaviorSanitizer and run them,
# and build the framework, server, client and handler tests with clang under
# ThreadSanitizer (a Debug build: it also checks the thread-safety annotations
# with -Wthread-safety -Werror, and the owner-thread checks are on) and run them.
#
#   scripts/test.sh            everything
#   scripts/test.sh --no-asan  skip the AddressSanitizer pass
#   scripts/test.sh --no-tsan  skip the ThreadSanitizer pass
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
RUN_ASAN=1
RUN_TSAN=1
for arg in "$@"; do
  case "$arg" in
    --no-asan) RUN_ASAN=0 ;;
    --no-tsan) RUN_TSAN=0 ;;
    *) echo "usage: $0 [--no-asan] [--no-tsan]" >&2; exit 2 ;;
  esac
done

"$ROOT/scripts/install-deps.sh"

echo "== build (${ROOT}/build)"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j "$JOBS"

echo "== private database cluster"
"$ROOT/scripts/db/cluster.sh" start

echo "== tests"
ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"

if ((RUN_ASAN)); then
  echo "== network, process and end-to-end tests under AddressSanitizer + UBSan (${ROOT}/build-asan)"
  cmake -S "$ROOT" -B "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DHSVR_SANITIZE=address >/dev/null
  cmake --build "$ROOT/build-asan" -j "$JOBS" --target hsvr_asan_tests
  # The servers and simulators the end-to-end tests start inherit the
  # options; tests/lsan.supp names the third-party leaks left out.
  ASAN_OPTIONS="halt_on_error=1 abort_on_error=0 detect_leaks=1" \
  LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp print_suppressions=0" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    ctest --test-dir "$ROOT/build-asan" --output-on-failure -j "$JOBS" -L "framework|server|client|process"
fi

if ((RUN_TSAN)); then
  echo "== framework, server and client tests under ThreadSanitizer (${ROOT}/build-tsan)"
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-tsan" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHSVR_SANITIZE=thread >/dev/null
  cmake --build "$ROOT/build-tsan" -j "$JOBS" --target hsvr_framework_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$ROOT/build-tsan" --output-on-failure -j "$JOBS" -L "framework|server|client|process-threads"
fi
echo "== all tests passed"
