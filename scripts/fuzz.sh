#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) into build-fuzz/ and runs each for
# the given number of seconds (default 60) on a copy of its seed corpus.
# Usage: scripts/fuzz.sh [seconds] [name-filter]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
filter="${2:-}"
"$root/scripts/setup.sh"
export CCACHE_BASEDIR="$root"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSW_FUZZ=ON -DSW_TESTS=OFF -DSW_BENCH=OFF >/dev/null
targets=()
while read -r exe corpus; do
  name="$(basename "$exe")"
  [[ -z "$filter" || "$name" == *"$filter"* ]] && targets+=("$name")
done <"$root/build-fuzz/fuzz_targets.txt"
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
cmake --build "$root/build-fuzz" -j "$(nproc)" --target "${targets[@]}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
while read -r exe corpus; do
  name="$(basename "$exe")"
  [[ -z "$filter" || "$name" == *"$filter"* ]] || continue
  mkdir -p "$work/$name"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/$name/"
  echo "== $name for ${seconds}s"
  if ! (cd "$work" && "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 "$work/$name" 2>"$work/$name.log"); then
    status=1
    tail -n 60 "$work/$name.log"
    mkdir -p "$root/build-fuzz/crashes"
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* \
      "$root/build-fuzz/crashes/" 2>/dev/null || true
  else
    grep -E '^(stat::number_of_executed_units|#[0-9]+.*DONE)' "$work/$name.log" | tail -n 2
  fi
done <"$root/build-fuzz/fuzz_targets.txt"
exit $status
