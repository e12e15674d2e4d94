#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Extra arguments go to ctest (for example: ./test.sh -R core/).
# ./test.sh --ci (or CI=true ./test.sh) is the CI mode: the one build CI makes, into build-ci/
# (clang, ASan and UBSan, warnings as errors, tests and the libFuzzer targets together).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ci=0
if [ "${1:-}" = "--ci" ]; then
  ci=1
  shift
elif [ "${CI:-}" = "true" ]; then
  ci=1
fi
stamp() { date +%s; }
# The CPU seconds of every process this script has waited for, for the stage times below.
cpu_file="$(mktemp "${TMPDIR:-/tmp}/sw-cpu-XXXXXX")"
trap 'rm -f "$cpu_file"' EXIT
# `cpu` sets cpu_now: `times` must run in this shell, since a command substitution's subshell
# counts only its own children.
cpu() {
  times >"$cpu_file"
  cpu_now="$(tail -n 1 "$cpu_file" | awk '{ s = 0; for (i = 1; i <= NF; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s }')"
}
start="$(stamp)"
if [ $ci -eq 1 ]; then
  "$root/scripts/build.sh" --ci
  build="$root/build-ci"
  # The setup installs every tool the tests use: a journey missing one fails here instead of
  # being skipped.
  export SW_TESTS_REQUIRE_TOOLS=1
else
  "$root/scripts/build.sh"
  build="$root/build"
fi
built="$(stamp)"
cpu
built_cpu="$cpu_now"
jobs="$(nproc)"
# The suite gets a private runtime folder of its own, so tests neither use the user's nor
# leave folders behind in /tmp.
runtime="$(mktemp -d "${TMPDIR:-/tmp}/sw-tests-XXXXXX")"
trap 'rm -rf "$runtime" "$cpu_file"' EXIT
export XDG_RUNTIME_DIR="$runtime"
# The journeys run beside the other tests, which slow the programs they drive: their waits
# get three times the deadlines they have when run alone.
export SW_JOURNEY_TIME_SCALE="${SW_JOURNEY_TIME_SCALE:-3}"
# What /tmp holds before the run: a test that leaves anything behind fails the suite.
tmp_before="$(ls -A /tmp | sort)"
# Journeys (the SERIAL tests) each take one "screen": one per two cores, at least four. A
# journey's programs mostly wait on X and on each other (a fifth to a half of a core, measured
# per journey), so on a small machine two screens left its cores idle while the journeys'
# chain alone outlasted the rest of the suite (SW_JOURNEY_SCREENS sets it).
screens="${SW_JOURNEY_SCREENS:-$((jobs / 2 > 4 ? jobs / 2 : 4))}"
# Tests take "cores" from a pool of two per core and one per screen (a journey one, any other
# test one): many tests mostly wait on peers, simulators and time-outs, and with one test a
# core a small machine's cores idled for a third of the suite.
cores=$((2 * jobs + screens))
resources="$build/screens.json"
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"screens": ['
  for ((i = 0; i < screens; i++)); do
    printf '%s{"id": "%d", "slots": 1}' "$([ $i -gt 0 ] && echo ', ')" "$i"
  done
  printf '], "cores": [{"id": "0", "slots": %d}]}]}\n' "$cores"
} >"$resources"
# A fresh build has no record of how long its tests take, and ctest would start them in the
# order they are declared, leaving the longest for the end; the record of a CI run on 2 cores
# ships with the tree and stands in until the build's own runs replace it.
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$root/tests/ctest_costs.txt" "$costs"
fi
ctest_cmd=(ctest --test-dir "$build" -j "$cores" --output-on-failure --no-tests=error
  --resource-spec-file "$resources" "$@")
status=0
# ctest's output is kept, so that the skipped tests can be counted below.
suite_log="$build/Testing/Temporary/suite.log"
mkdir -p "$(dirname "$suite_log")"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1600x1200x24" "${ctest_cmd[@]}" 2>&1 | tee "$suite_log" || status=$?
else
  "${ctest_cmd[@]}" 2>&1 | tee "$suite_log" || status=$?
fi
# A skipped test passed nothing: the count is shown beside ctest's own summary.
skipped="$(grep -c ' (Skipped)$' "$suite_log" || true)"
echo "Skipped tests: $skipped (listed above as Skipped)"
# The X server's socket folder belongs to the system; a fresh machine gets it with the first
# X server the suite starts.
left_tmp="$(comm -13 <(printf '%s\n' "$tmp_before") <(ls -A /tmp | sort) | grep -v -e '^$' -e '^\.X11-unix$' || true)"
# The programs' own standing temporary folder ("kestra/") may stay, empty.
left_runtime="$(cd "$runtime" && { find . -mindepth 1 -maxdepth 1 ! -name kestra; [ ! -d kestra ] || find kestra -mindepth 1 ! -type d; } | sed 's|^\./||')"
if [ -n "$left_tmp" ] || [ -n "$left_runtime" ]; then
  echo "The suite left files behind:" >&2
  [ -n "$left_tmp" ] && printf '  /tmp/%s\n' $left_tmp >&2
  [ -n "$left_runtime" ] && printf '  %s/%s\n' "$runtime" $left_runtime >&2
  [ "$status" -eq 0 ] && status=1
fi
# CI reads the build's and the suite's times from here (SW_STAGE_TIMES names the file).
if [ -n "${SW_STAGE_TIMES:-}" ]; then
  echo "build $((built - start)) cpu $built_cpu" >>"$SW_STAGE_TIMES"
  cpu
  echo "suite $(($(stamp) - built)) cpu $((cpu_now - built_cpu))" >>"$SW_STAGE_TIMES"
fi
exit $status
