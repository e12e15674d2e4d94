#!/usr/bin/env bash
# Installs what is missing, builds, and starts SceneWeaver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/build.sh"
exe="$root/build/app/sceneweaver"
if [ ! -x "$exe" ]; then
  echo "run: the build is complete, but SceneWeaver has no main window yet; nothing to start."
  exit 0
fi
exec "$exe" "$@"
