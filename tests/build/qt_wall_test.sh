#!/usr/bin/env bash
# Configures the scratch project once per case and checks that the Qt wall holds.
# Usage: qt_wall_test.sh <path to SwHelpers.cmake> <scratch build folder>
set -u
helpers="$1"
work="$2"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/qt_wall" && pwd)"
failures=0
# Each case configures in the background; verdicts are read once all are done.
configure() {  # configure <name> <folder> <ui> <link...>
  local name="$1" folder="$2" ui="$3"
  shift 3
  local link="${*:-}"
  rm -rf "$work/$name"
  if cmake -S "$src" -B "$work/$name" -G Ninja -DSW_HELPERS="$helpers" -DCASE_FOLDER="$folder" \
       -DCASE_UI="$ui" "-DCASE_LINK=${link// /;}" >"$work/$name.log" 2>&1; then
    echo pass >"$work/$name.result"
  else
    echo fail >"$work/$name.result"
  fi
}
check() {  # check <name> <expect: pass|fail>
  local name="$1" expect="$2" got
  got="$(cat "$work/$name.result")"
  if [ "$got" != "$expect" ]; then
    echo "FAIL $name: expected configure to $expect, it did $got"
    cat "$work/$name.log"
    failures=$((failures + 1))
  else
    echo "ok   $name ($got)"
  fi
}
mkdir -p "$work"
configure plain_core        core    OFF &
configure core_links_qt     core    OFF Qt6::Widgets &
configure core_links_ui_lib core    OFF sw_ui_lib &
configure core_marked_ui    core    ON  Qt6::Widgets &
configure dialogs_logic_qt  dialogs OFF sw_ui_lib &
configure dialogs_ui_lib    dialogs ON  sw_ui_lib &
wait
check plain_core        pass
check core_links_qt     fail
check core_links_ui_lib fail
check core_marked_ui    fail
check dialogs_logic_qt  fail
check dialogs_ui_lib    pass
tr -s ' \n' ' ' <"$work/core_links_ui_lib.log" |
  grep -q "sw_core (core) is not a UI library but links Qt: sw_core -> sw_ui_lib -> Qt6::Widgets" ||
  { echo "FAIL: the message names the chain"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
