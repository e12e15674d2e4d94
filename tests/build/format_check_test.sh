#!/usr/bin/env bash
# The format check passes a formatted file and names a mis-formatted one.
set -u
root="$1"
work="$2"
mkdir -p "$work"
printf 'int f() {\n    return 1;\n}\n' >"$work/good.cpp"
printf 'int  f( ) {return 1;}\n' >"$work/bad.cpp"
"$root/scripts/check-format.sh" "$work/good.cpp" || { echo "FAIL: good file refused"; exit 1; }
out="$("$root/scripts/check-format.sh" "$work/good.cpp" "$work/bad.cpp")"
status=$?
[ $status -eq 1 ] || { echo "FAIL: bad file passed ($status)"; exit 1; }
grep -q "not formatted: .*bad.cpp" <<<"$out" || { echo "FAIL: bad file not named: $out"; exit 1; }
! grep -q "good.cpp" <<<"$out" || { echo "FAIL: good file named: $out"; exit 1; }
echo ok
