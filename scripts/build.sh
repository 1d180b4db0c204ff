#!/usr/bin/env bash
# Configures and builds build/ (the program lands in build/dist/). Used by run.sh and test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
jobs="${VELM_JOBS:-$(nproc)}"
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELM_SANITIZE="${VELM_SANITIZE:-ON}" -DVELM_WERROR="${VELM_WERROR:-ON}" >/dev/null
fi
cmake --build build -j "$jobs" "$@"
