#!/usr/bin/env bash
# Checks C++ sources against the pinned .clang-format; lists the files that drift and exits 1.
# Usage: scripts/check-format.sh [file ...]   (default: every tracked .cpp and .h)
# scripts/check-format.sh --fix reformats the tracked files in place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
style="--style=file:$root/.clang-format"
# The formatter's output changes between major versions; the style is pinned to this one.
want=14
have="$(clang-format --version | sed -E 's/.*version ([0-9]+).*/\1/')"
if [ "$have" != "$want" ]; then
  echo "clang-format $want is needed (found $have)" >&2
  exit 2
fi
fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
if [ $# -eq 0 ]; then
  mapfile -t files < <(git -C "$root" ls-files '*.cpp' '*.h' | sed "s|^|$root/|")
else
  files=("$@")
fi
if [ $fix -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 clang-format "$style" -i
  exit 0
fi
# One formatter per core, many files each; the files it would change are named in its errors.
drift="$(printf '%s\0' "${files[@]}" | { xargs -0 -P "$(nproc)" -n 50 clang-format "$style" \
  --dry-run -Werror --ferror-limit=1 2>&1 >/dev/null || true; } |
  sed -n -E 's/^(.+):[0-9]+:[0-9]+: (error|warning): .*/\1/p' | sort -u)"
bad=0
if [ -n "$drift" ]; then
  while IFS= read -r f; do echo "not formatted: ${f#"$root"/}"; done <<<"$drift"
  bad=1
fi
if [ $bad -ne 0 ]; then
  echo "run scripts/check-format.sh --fix (or clang-format -i on the files above)"
fi
exit $bad
