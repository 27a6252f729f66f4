#!/usr/bin/env bash
# Runs the viewer on the demo capture in a temporary data folder whose
# settings name it. Without a display, prints the capture's listing and
# writes screenshots instead.
set -euo pipefail
root=$1
shift
. "$root/tools/demo_folder.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the demo capture's event listing follows, then the screenshots."
    "$build/tools/kvotool/kvotool" events "$demo"
    exec "$root/tools/screenshots.sh" "$root"
fi
make_demo_folder
cd "$work"
TRACELENS_HOME="$work" "$build/chronoscope" "$@"
