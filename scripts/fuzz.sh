#!/usr/bin/env bash
# Fuzzes every libFuzzer target (or those whose name holds name-filter) for the given number of
# seconds each (default 60) on a copy of its seed corpus, one target per core side by side, and
# prints each target's figures (runs, runs a second, the coverage it reached, new corpus units,
# peak memory). Fails when any target found a crash, a leak, a time-out or ran out of memory;
# what it found is copied to <build>/crashes/. With several name filters a target runs when its
# name holds any of them.
# Usage: scripts/fuzz.sh [--build DIR] [seconds] [name-filter...]
#   Without --build the targets are built first with clang (ASan and UBSan) into build-fuzz/;
#   --build DIR uses the targets of a build made already (CI: build-ci/ of ./test.sh --ci).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=""
if [ "${1:-}" = "--build" ]; then
  build="$(cd "$2" && pwd)"
  shift 2
fi
seconds="${1:-60}"
filters=("${@:2}")
jobs="${SW_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
if [ -z "$build" ]; then
  "$root/scripts/setup.sh"
  build="$root/build-fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSW_FUZZ=ON -DSW_TESTS=OFF -DSW_BENCH=OFF >/dev/null
fi
if [ ! -f "$build/fuzz_targets.txt" ]; then
  echo "$build has no fuzz targets (configure it with -DSW_FUZZ=ON)" >&2
  exit 2
fi
names=()
exes=()
corpora=()
while read -r exe corpus; do
  name="$(basename "$exe")"
  wanted=$((${#filters[@]} == 0))
  for filter in "${filters[@]}"; do
    [[ "$name" == *"$filter"* ]] && wanted=1
  done
  if [ $wanted = 1 ]; then
    names+=("$name")
    exes+=("$exe")
    corpora+=("$corpus")
  fi
done <"$build/fuzz_targets.txt"
if [ ${#names[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
# Up to date already when the build made them; builds what is missing otherwise.
cmake --build "$build" -j "$jobs" --target "${names[@]}"

# In memory where there is /dev/shm: the targets' temporary files and the growing corpora
# then cost no disk writes and no syncs.
work="$(mktemp -d /dev/shm/sw-fuzz-XXXXXX 2>/dev/null || mktemp -d "${TMPDIR:-/tmp}/sw-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# One target in its own folder (its artifacts land there) with its own TMPDIR, so nothing a
# target writes outlives the run.
run_one() {
  local name="$1" exe="$2" corpus="$3" dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/tmp"
  [ -d "$corpus" ] && cp -r "$corpus/." "$dir/corpus/"
  local rc=0
  (cd "$dir" && TMPDIR="$dir/tmp" "$exe" -max_total_time="$seconds" -timeout=10 \
     -rss_limit_mb=2048 -print_final_stats=1 "$dir/corpus" >"$dir/log" 2>&1) || rc=$?
  echo "$rc" >"$dir/rc"
}

echo "fuzz: ${#names[@]} targets, ${seconds}s each, $jobs side by side"
running=0
for i in "${!names[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "${names[$i]}" "${exes[$i]}" "${corpora[$i]}" &
  running=$((running + 1))
done
wait

figure() { sed -n "s/^stat::$1: *//p" "$2" | tail -n 1; }
# The edges reached: the last "cov:" libFuzzer printed.
coverage() { sed -n 's/^#[0-9]*.* cov: \([0-9]*\) .*/\1/p' "$1" | tail -n 1; }
status=0
failed=()
for name in "${names[@]}"; do
  dir="$work/$name"
  rc="$(cat "$dir/rc" 2>/dev/null || echo 1)"
  log="$dir/log"
  printf '%-28s %s  runs %s  exec/s %s  cov %s  new %s  rss %s MB\n' "$name" \
    "$([ "$rc" = 0 ] && echo ok || echo FAIL)" "$(figure number_of_executed_units "$log")" \
    "$(figure average_exec_per_sec "$log")" "$(coverage "$log")" "$(figure new_units_added "$log")" \
    "$(figure peak_rss_mb "$log")"
  if [ "$rc" != 0 ]; then
    status=1
    failed+=("$name")
  fi
done
for name in "${failed[@]}"; do
  echo "== $name failed:"
  tail -n 60 "$work/$name/log"
  mkdir -p "$build/crashes/$name"
  cp "$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* "$work/$name"/oom-* \
    "$build/crashes/$name/" 2>/dev/null || true
done
[ $status -eq 0 ] || echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}"
exit $status
