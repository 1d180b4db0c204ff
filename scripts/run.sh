#!/usr/bin/env bash
# Builds and starts the reader, optionally with a book: scripts/run.sh [book.txt]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
book=""
if [ $# -gt 0 ]; then book="$(realpath -- "$1")"; fi
bash scripts/build.sh
exe="$root/build/dist/TavoReader"
if [ ! -x "$exe" ]; then
  echo "run: the reader program is not built yet; the libraries are in build/dist/."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: run in a virtual X server with the sample book and keep a screenshot.
  [ -n "$book" ] || book="$root/build/dist/res/sample.txt"
  shot="$root/build/screenshot.png"
  xvfb-run -a -s "-screen 0 1440x900x24" bash -c '
    "$1" "$2" & pid=$!
    sleep 6
    import -window root "$3" 2>/dev/null || true
    kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' _ "$exe" "$book" "$shot"
  echo "run: no display here; the reader ran in a virtual X server. Screenshot: $shot"
  exit 0
fi
exec "$exe" ${book:+"$book"}
