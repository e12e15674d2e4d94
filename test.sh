#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Extra arguments go to ctest (for example: ./test.sh -R core/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/build.sh"
jobs="$(nproc)"
# The suite gets a private runtime folder of its own, so tests neither use the user's nor
# leave folders behind in /tmp.
runtime="$(mktemp -d "${TMPDIR:-/tmp}/sw-tests-XXXXXX")"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
# What /tmp holds before the run: a test that leaves anything behind fails the suite.
tmp_before="$(ls -A /tmp | sort)"
ctest_cmd=(ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --no-tests=error "$@")
status=0
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1600x1200x24" "${ctest_cmd[@]}" || status=$?
else
  "${ctest_cmd[@]}" || status=$?
fi
left_tmp="$(comm -13 <(printf '%s\n' "$tmp_before") <(ls -A /tmp | sort) | grep -v '^$' || true)"
# The programs' own standing temporary folder ("kestra/") may stay, empty.
left_runtime="$(cd "$runtime" && { find . -mindepth 1 -maxdepth 1 ! -name kestra; [ ! -d kestra ] || find kestra -mindepth 1 ! -type d; } | sed 's|^\./||')"
if [ -n "$left_tmp" ] || [ -n "$left_runtime" ]; then
  echo "The suite left files behind:" >&2
  [ -n "$left_tmp" ] && printf '  /tmp/%s\n' $left_tmp >&2
  [ -n "$left_runtime" ] && printf '  %s/%s\n' "$runtime" $left_runtime >&2
  [ "$status" -eq 0 ] && status=1
fi
exit "$status"
