#!/usr/bin/env bash
# Installs what is missing, builds, and starts SceneWeaver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/build.sh"
exe="$root/build/app/sceneweaver"
if [ ! -x "$exe" ]; then
  echo "run: $exe was not built" >&2
  exit 1
fi
exec "$exe" "$@"
