# Sourced by the demo and screenshot scripts: checks that the program and the
# demo capture are built, then makes a temporary data folder ($work, removed
# on exit) holding the demo capture and settings that name it.
build="$root/build/release"
demo="$root/demo/DataDemo.kvo"
if [ ! -x "$build/chronoscope" ] || [ ! -f "$demo" ]; then
    echo "The program or the demo capture is not built yet."
    exit 1
fi
make_demo_folder() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp "$demo" "$work/DataDemo.kvo"
    printf '[RECENT_DATA_FILES]\ndataPath = %s\ncurrentDataFile = DataDemo.kvo\n' "$work" \
        >"$work/Tracelens.ini"
}
