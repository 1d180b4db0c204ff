#!/usr/bin/env bash
# Builds and starts the reader, optionally with a book: scripts/run.sh [book.txt]
# The program runs from an optimised build without sanitizers in build-run/ (scripts/test.sh keeps
# AddressSanitizer and UndefinedBehaviorSanitizer in build/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
book=""
if [ $# -gt 0 ]; then book="$(realpath -- "$1")"; fi
bash scripts/setup.sh
if [ ! -f build-run/build.ninja ]; then
  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELM_SANITIZE=OFF -DVELM_TESTS=OFF \
        -DVELM_V8_ROOT="$root/build/v8/root" >/dev/null
fi
cmake --build build-run -j "${VELM_JOBS:-$(nproc)}"
exe="$root/build-run/dist/TavoReader"
if [ ! -x "$exe" ]; then
  echo "run: the reader program is not built yet; the libraries are in build-run/dist/."
  exit 0
fi
[ -n "$book" ] || book="$root/build-run/dist/res/sample.txt"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: run in a virtual X server with the book and keep a screenshot of it being read.
  shot="$root/build-run/screenshot.png"
  rm -f "$shot"
  # The window shows with the book (one of up to 15 MB is read while the window is built); once it
  # is on the screen, a moment later the screen is taken and the reader ended.
  xvfb-run -a -s "-screen 0 1440x900x24" bash -c '
    "$1" "$2" & reader=$!
    for _ in $(seq 100); do
      xdotool search --onlyvisible --pid "$reader" >/dev/null 2>&1 && break
      sleep 0.2
    done
    sleep 2
    import -window root "$3"
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    true' run "$exe" "$book" "$shot" || true
  if [ -f "$shot" ]; then
    echo "run: no display here; the reader ran in a virtual X server. Screenshot: $shot"
  else
    echo "run: no display here, and the reader could not be shown in a virtual X server."
  fi
  exit 0
fi
exec "$exe" "$book"
