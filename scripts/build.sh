#!/usr/bin/env bash
# Configures and builds.
#   scripts/build.sh [cmake options]       into build/: gcc, Release with assertions, tests and
#                                          benchmarks on.
#   scripts/build.sh --ci [cmake options]  into build-ci/: the one build CI makes, clang with
#                                          ASan and UBSan, warnings as errors, the tests and the
#                                          libFuzzer targets (benchmarks are run by hand, so off);
#                                          each test program is one test, started once;
#                                          sources compiled in batches of sixteen
#                                          (unity build);
#                                          test programs' own sources at -O0 except
#                                          the HEAVY ones (the libraries keep -O2).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ci=0
if [ "${1:-}" = "--ci" ]; then
  ci=1
  shift
fi
"$root/scripts/setup.sh"
jobs="${SW_JOBS:-$(nproc)}"
# Lets a fresh clone in another folder (CI) hit the compiler cache; precompiled headers are
# cacheable only when ccache may ignore their time stamps and the macros they define.
export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
if [ $ci -eq 1 ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-ci" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSW_WERROR=ON -DSW_SANITIZE=ON -DSW_FUZZ=ON -DSW_TESTS=ON -DSW_BENCH=OFF \
    -DSW_TEST_PER_PROGRAM=ON -DSW_UNITY=ON -DSW_UNITY_BATCH=16 -DSW_TESTS_UNOPTIMIZED=ON "$@"
  cmake --build "$root/build-ci" -j "$jobs"
else
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSW_WERROR=ON "$@"
  cmake --build "$root/build" -j "$jobs"
fi
