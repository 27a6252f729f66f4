#!/usr/bin/env bash
# Writes PNGs of the windows on the demo capture to build/screenshots/: the
# program runs on the offscreen platform in a temporary data folder whose
# settings name the demo capture, grabs its windows and ends.
set -euo pipefail
root=$1
. "$root/tools/demo_folder.sh"
out="$root/build/screenshots"
mkdir -p "$out"
make_demo_folder
# The welcome text shows when DataDemo.kvo is in the current folder.
cd "$work"
TRACELENS_HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen \
    "$build/chronoscope" --screenshots "$out"

# The program also grabs the timelines window's Stack Usage and Profile
# displays (timelines_*.png). The displays that need a particular state
# (zoomed with the detail window, the error window, the CPU Usage display of
# an older kernel, both memory map modes and a dump, the options layouts and
# the help topics) and the Regionfit dialog are staged by their window tests.
shots() {  # shots TEST_BINARY FILTER [extra args]
    local binary=$1 filter=$2
    shift 2
    TRACELENS_HOME="$work" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen \
        KVO_SCREENSHOT_DIR="$out" "$build/tests/$binary" --gtest_filter="$filter" "$@" \
        >/dev/null 2>&1
}
shots timeline/timeline_ui_tests 'TimelineScreenshots.*' --screenshots="$out"
shots timeline/timeline_ui_tests 'UsageScreenshots.*'
shots timeline/timeline_ui_tests 'HelpDialog.Screenshots'
shots memmap/memmap_ui_tests 'MemMapScreenshots.*'
shots app/app_ui_tests '*OptionDlgUiTest.Screenshots'
shots regionfit/regionfit_ui_tests 'RegionfitDialogTest.Screenshot'
echo "Screenshots written to $out:"
ls "$out"
