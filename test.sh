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
ctest_cmd=(ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --no-tests=error "$@")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1600x1200x24" "${ctest_cmd[@]}"
else
  "${ctest_cmd[@]}"
fi
