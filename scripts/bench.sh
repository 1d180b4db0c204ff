#!/usr/bin/env bash
# Builds the benchmarks in an optimised build without sanitizers (build-bench/) and runs each one.
# Each prints its own figures; scripts/bench.sh NAME runs only the benchmarks whose name contains NAME.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
if [ ! -f build-bench/build.ninja ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELM_BENCH=ON -DVELM_SANITIZE=OFF \
        -DVELM_TESTS=OFF -DVELM_V8_ROOT="$root/build/v8/root" >/dev/null
fi
cmake --build build-bench -j "${VELM_JOBS:-$(nproc)}"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
# Benchmarks that must run beside the program's files lie in dist/ as bench_*.
for b in build-bench/bench/* build-bench/dist/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  case "$(basename "$b")" in *"${1:-}"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  "$b"
done
