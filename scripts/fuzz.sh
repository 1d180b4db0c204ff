#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, ASan + UBSan) in build-fuzz/ and runs them.
#   scripts/fuzz.sh                 every target, 60 seconds each
#   scripts/fuzz.sh NAME [SECONDS]  one target ("all" for every one)
#   scripts/fuzz.sh --list          the targets
# Seeds come from tests/fuzz/corpus/NAME/; what a run learns is kept in build-fuzz/corpus/NAME/ and a
# finding is written to build-fuzz/findings/NAME/ (the script then exits non-zero).
# FUZZ_FLAGS adds libFuzzer options (for example FUZZ_FLAGS="-jobs=2 -workers=2").
# Not part of CI.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
target="${1:-all}"
seconds="${2:-60}"
bdir="$root/build-fuzz"

bash scripts/setup.sh
sudo_() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: installing ${missing[*]}"
  sudo_ apt-get update -qq
  sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$bdir"
# One build at a time, also when two runs of this script share the folder.
(
  flock 9
  if [ ! -f "$bdir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELM_FUZZ=ON -DVELM_SANITIZE=OFF -DVELM_TESTS=OFF -DVELM_WERROR=OFF \
      -DVELM_V8_ROOT="$root/build/v8/root" >/dev/null
  fi
  if [ "$target" = all ] || [ "$target" = --list ]; then
    cmake --build "$bdir" -j "${VELM_JOBS:-$(nproc)}" --target velm_fuzz_all
  else
    cmake --build "$bdir" -j "${VELM_JOBS:-$(nproc)}" --target "$target"
  fi
) 9>"$bdir/.build.lock"

if [ "$target" = --list ]; then
  cat "$bdir/fuzz/targets.txt"
  exit 0
fi
if [ "$target" = all ]; then
  mapfile -t names < <(grep -v '^$' "$bdir/fuzz/targets.txt")
else
  names=("$target")
fi

# The targets never touch the user's own data or display.
scratch="$bdir/scratch"
mkdir -p "$scratch"
export APPDATA="$scratch/appdata" XDG_DATA_HOME="$scratch/appdata" TMPDIR="$scratch"
export SDL_VIDEODRIVER=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=0
for n in "${names[@]}"; do
  exe="$bdir/fuzz/$n"
  [ -x "$exe" ] || { echo "fuzz: no target $n (scripts/fuzz.sh --list)"; exit 2; }
  work="$bdir/corpus/$n"; found="$bdir/findings/$n"
  mkdir -p "$work" "$found" "$APPDATA"
  args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1
        -artifact_prefix="$found/")
  [ -f "tests/fuzz/$n.dict" ] && args+=(-dict="tests/fuzz/$n.dict")
  seeds=()
  [ -d "tests/fuzz/corpus/$n" ] && seeds+=("tests/fuzz/corpus/$n")
  echo "== $n (${seconds} s)"
  log="$bdir/findings/$n.log"
  # shellcheck disable=SC2086
  if "$exe" "${args[@]}" ${FUZZ_FLAGS:-} "$work" "${seeds[@]}" >"$log" 2>&1; then
    grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units)' "$log" | tail -1 || true
  else
    failed=1
    echo "fuzz: $n found a fault; see $log and $found/"
    grep -E 'ERROR|runtime error|SUMMARY' "$log" | head -5 || true
  fi
done
exit $failed
