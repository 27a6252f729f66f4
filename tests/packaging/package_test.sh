#!/usr/bin/env bash
# package_test.sh CPACK BUILD_DIR KVOTOOL: makes the Debian package of BUILD_DIR
# in a temporary folder, unpacks it and checks what an installation would get;
# KVOTOOL is the built program the packaged one is compared with.
set -euo pipefail
cpack=$1
build=$2
built_kvotool=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

# Dependencies are derived from what the programs link, so Qt and libc are there.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -qxE "${lib//+/\\+}(t64)?" <<<"$names" || fail "Depends lacks $lib: $depends"
done

# Every entry root-owned, nothing writable by group or others.
dpkg-deb -c "$deb" >"$tmp/contents"
bad=$(awk '$2 != "root/root" || substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' \
    "$tmp/contents")
[ -z "$bad" ] || fail "owners or permissions: $bad"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/chronoscope usr/bin/regionfit usr/bin/kvotool; do
    [ -x "$root/$f" ] || fail "$f missing or not executable"
done
for f in chronoscope regionfit kvotool; do
    gzip -t "$root/usr/share/man/man1/$f.1.gz" || fail "man page of $f"
done
for f in usr/share/doc/kvo-tools/copyright usr/share/doc/kvo-tools/changelog.gz \
    usr/share/icons/hicolor/scalable/apps/chronoscope.svg \
    usr/share/icons/hicolor/scalable/apps/regionfit.svg \
    usr/share/icons/hicolor/48x48/apps/chronoscope.png \
    usr/share/icons/hicolor/48x48/apps/regionfit.png; do
    [ -s "$root/$f" ] || fail "$f missing"
done

# The unpacked kvotool makes a capture and lists it as the built one does.
kvotool=$root/usr/bin/kvotool
export TRACELENS_HOME="$tmp/home"
mkdir -p "$TRACELENS_HOME"
"$kvotool" gen --records 300 --seed 7 -o "$tmp/x.kvo" >/dev/null || fail "kvotool gen"
"$kvotool" events "$tmp/x.kvo" >"$tmp/listing" || fail "kvotool events"
[ "$(wc -l <"$tmp/listing")" -gt 100 ] || fail "short listing: $(head -5 "$tmp/listing")"
"$built_kvotool" events "$tmp/x.kvo" | cmp -s - "$tmp/listing" ||
    fail "the packaged kvotool lists the capture differently"

apps=$root/usr/share/applications
desktop-file-validate "$apps/chronoscope.desktop" "$apps/regionfit.desktop" ||
    fail "desktop-file-validate"

# A .kvo file is of the type the Chronoscope entry opens, with the file as argument.
mkdir -p "$tmp/mime/packages"
cp "$root"/usr/share/mime/packages/*.xml "$tmp/mime/packages/"
update-mime-database "$tmp/mime" || fail "update-mime-database"
type=$(awk -F: '$3 == "*.kvo" { print $2 }' "$tmp/mime/globs2")
[ -n "$type" ] || fail "no MIME type for *.kvo"
grep -qx "MimeType=$type;" "$apps/chronoscope.desktop" || fail "Chronoscope does not open $type"
grep -qx 'Exec=chronoscope %f' "$apps/chronoscope.desktop" || fail "Exec of Chronoscope"
echo "package ok: $(basename "$deb"), $(stat -c %s "$deb") bytes"
