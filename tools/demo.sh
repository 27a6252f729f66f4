#!/usr/bin/env bash
# Runs the viewer on the demo capture in a temporary data folder whose
# settings name it. Without a display, prints the capture's listing and
# writes screenshots instead.
set -euo pipefail
root=$1
shift
build="$root/build/release"
demo="$root/demo/DataDemo.kvo"
if [ ! -x "$build/chronoscope" ] || [ ! -f "$demo" ]; then
    echo "The program or the demo capture is not built yet."
    exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the demo capture's event listing follows, then the screenshots."
    "$build/tools/kvotool/kvotool" events "$demo"
    exec "$root/tools/screenshots.sh" "$root"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$demo" "$work/DataDemo.kvo"
printf '[RECENT_DATA_FILES]\ndataPath = %s\ncurrentDataFile = DataDemo.kvo\n' "$work" \
    >"$work/Tracelens.ini"
cd "$work"
TRACELENS_HOME="$work" "$build/chronoscope" "$@"
