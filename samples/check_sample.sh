#!/usr/bin/env bash
# Regenerates the demonstration model into a private folder and compares it, file by file,
# with the checked-in one. Folders the program makes when it opens the model (texture/,
# scanner/) hold no files and are not compared; the scan (scan/) is made at build and not
# checked in.
set -euo pipefail
generator="$1"
expected="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$generator" "$work" > /dev/null
made="$work/$(basename "$expected")"
status=0
while IFS= read -r -d '' file; do
  name="${file#"$made"/}"
  if ! cmp -s "$file" "$expected/$name"; then
    echo "differs or missing in the tree: $name" >&2
    status=1
  fi
done < <(find "$made" -type f -print0)
while IFS= read -r -d '' file; do
  name="${file#"$expected"/}"
  if [ ! -f "$made/$name" ]; then
    echo "not made by the generator: $name" >&2
    status=1
  fi
done < <(find "$expected" -path "$expected/scan" -prune -o -type f -print0)
exit "$status"
