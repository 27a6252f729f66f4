#!/usr/bin/env bash
# Runs the viewer on the demo capture; without a display, prints its summary.
set -euo pipefail
root=$1
shift
build="$root/build/release"
demo="$root/demo/DataDemo.kvo"
if [ -x "$build/tools/kvotool/kvotool" ] && [ -f "$demo" ]; then
    exec "$build/tools/kvotool/kvotool" info "$demo"
fi
echo "The demo capture is not built yet."
