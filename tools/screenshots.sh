#!/usr/bin/env bash
# Writes PNGs of the windows on the demo capture to build/screenshots/: the
# program runs on the offscreen platform in a temporary data folder whose
# settings name the demo capture, grabs its windows and ends.
set -euo pipefail
root=$1
build="$root/build/release"
out="$root/build/screenshots"
demo="$root/demo/DataDemo.kvo"
mkdir -p "$out"
if [ ! -x "$build/chronoscope" ] || [ ! -f "$demo" ]; then
    echo "The program or the demo capture is not built yet."
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$demo" "$work/DataDemo.kvo"
printf '[RECENT_DATA_FILES]\ndataPath = %s\ncurrentDataFile = DataDemo.kvo\n' "$work" \
    >"$work/Tracelens.ini"
# The welcome text shows when DataDemo.kvo is in the current folder.
cd "$work"
TRACELENS_HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen \
    "$build/chronoscope" --screenshots "$out"
