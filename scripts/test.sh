#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Exits non-zero on any failure.
#   scripts/test.sh                 both builds, as CI runs them: the sanitizer build, then the optimised one
#   scripts/test.sh --san [ARGS]    the sanitizer build only: build/ (AddressSanitizer + UBSan)
#   scripts/test.sh --opt [ARGS]    the optimised build only: build-opt/ (-O3, no sanitizers, as the
#                                   program ships; scripts/run.sh's build-run/ has no tests)
# ARGS go to ctest (for example -R AccountWindow).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VELM_JOBS:-$(nproc)}"

sanitized() {
  bash scripts/build.sh
  (cd build && ctest --output-on-failure -j "$jobs" "$@")
}

optimised() {
  bash scripts/setup.sh
  if [ ! -f build-opt/build.ninja ]; then
    cmake -S . -B build-opt -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELM_SANITIZE=OFF -DVELM_TESTS=ON \
          -DVELM_WERROR="${VELM_WERROR:-ON}" -DVELM_V8_ROOT="$root/build/v8/root" >/dev/null
  fi
  cmake --build build-opt -j "$jobs"
  (cd build-opt && ctest --output-on-failure -j "$jobs" "$@")
}

case "${1:-}" in
  --san) shift; sanitized "$@" ;;
  --opt) shift; optimised "$@" ;;
  *)
    failed=0
    echo "== sanitizer build (build/)"
    sanitized "$@" || failed=1
    echo "== optimised build (build-opt/)"
    optimised "$@" || failed=1
    exit $failed
    ;;
esac
