#!/usr/bin/env bash
# Configures and builds into build/ (Release with assertions, tests and benchmarks on).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"
# Lets a fresh clone in another folder (CI) hit the compiler cache.
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSW_WERROR=ON "$@"
cmake --build "$root/build" -j "$jobs"
