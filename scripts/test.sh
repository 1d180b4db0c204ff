#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Exits non-zero on any failure.
#   scripts/test.sh                 both builds, as CI runs them: the sanitizer build, then the optimised one
#   scripts/test.sh --san [ARGS]    the sanitizer build only: build/ (AddressSanitizer + UBSan)
#   scripts/test.sh --opt [ARGS]    the optimised build only: build-opt/ (-O3, no sanitizers, as the
#                                   program ships; scripts/run.sh's build-run/ has no tests)
#   scripts/test.sh --busy ...      the same, with one busy loop per core while the tests run (not while
#                                   building): the program must take its input in order however late
#                                   it gets to it. The load average is printed before and after.
# ARGS go to ctest (for example -R AccountWindow; -R Journey for the journeys).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VELM_JOBS:-$(nproc)}"

busy=0
if [ "${1:-}" = "--busy" ]; then
  busy=1
  shift
fi

# The busy loops of this run, stopped by their own ids (never by name: other programs run here too).
busy_pids=()
stop_busy() {
  if [ ${#busy_pids[@]} -gt 0 ]; then
    kill "${busy_pids[@]}" 2>/dev/null || true
    wait "${busy_pids[@]}" 2>/dev/null || true
    busy_pids=()
    echo "== busy loops stopped; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  fi
}
trap stop_busy EXIT
trap 'stop_busy; exit 130' INT
trap 'stop_busy; exit 143' TERM
start_busy() {
  local n
  n="$(nproc)"
  for _ in $(seq "$n"); do
    bash -c 'while :; do :; done' &
    busy_pids+=($!)
  done
  sleep 5  # the load average takes a moment to show them
  echo "== $n busy loops (one per core); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# ctest in a build folder, with the busy loops around it when asked for. A fresh build folder is
# given the long tests' usual times (tests/schedule/), so that ctest starts them first rather than
# last: on a clean checkout they would otherwise run on after everything else has ended.
run_ctest() {
  local dir="$1" costs="$2" status=0
  shift 2
  if [ ! -f "$dir/Testing/Temporary/CTestCostData.txt" ] && [ -f "tests/schedule/$costs.txt" ]; then
    mkdir -p "$dir/Testing/Temporary"
    cp "tests/schedule/$costs.txt" "$dir/Testing/Temporary/CTestCostData.txt"
  fi
  [ "$busy" = 1 ] && start_busy
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") || status=$?
  stop_busy
  return $status
}

sanitized() {
  bash scripts/build.sh
  run_ctest build san "$@"
}

optimised() {
  bash scripts/setup.sh
  if [ ! -f build-opt/build.ninja ]; then
    cmake -S . -B build-opt -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELM_SANITIZE=OFF -DVELM_TESTS=ON \
          -DVELM_WERROR="${VELM_WERROR:-ON}" -DVELM_V8_ROOT="$root/build/v8/root" >/dev/null
  fi
  cmake --build build-opt -j "$jobs"
  run_ctest build-opt opt "$@"
}

case "${1:-}" in
  --san) shift; sanitized "$@" ;;
  --opt) shift; optimised "$@" ;;
  *)
    failed=0
    started="$(mktemp)"
    t0=$SECONDS
    echo "== sanitizer build (build/)"
    sanitized "$@" || failed=1
    t1=$SECONDS
    echo "== optimised build (build-opt/)"
    optimised "$@" || failed=1
    echo "== sanitizer build and tests: $((t1 - t0)) s; optimised: $((SECONDS - t1)) s"
    # The failures again at the very end, where a log cut to its tail (as CI shows it) still has them.
    for dir in build build-opt; do
      list="$dir/Testing/Temporary/LastTestsFailed.log"
      if [ -s "$list" ] && [ "$list" -nt "$started" ]; then
        echo "== failed in $dir/: $(cut -d: -f2 "$list" | tr '\n' ' ')"
      fi
    done
    rm -f "$started"
    exit $failed
    ;;
esac
