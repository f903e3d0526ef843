#!/bin/sh
# Builds the Debian package from a built tree and checks what it holds: the stripped binary,
# the assets, the desktop file, the metainfo, the manual page and the icons, with the
# libraries and the font among its dependencies; the metainfo and the desktop file are valid,
# and the manual page names every option the binary knows.
#   check-package.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
set -- "$work"/gemwood_*.deb
[ -f "$1" ] || fail "no gemwood_*.deb in $(ls "$work")"
deb=$1

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' > "$work/files"
for f in /usr/bin/gemwood \
         /usr/share/gemwood/assets/help.html /usr/share/gemwood/assets/gem.wav \
         /usr/share/gemwood/assets/gamemusic1.mp3 /usr/share/gemwood/assets/background-standard@2x.qoi \
         /usr/share/applications/gemwood.desktop \
         /usr/share/metainfo/io.github.gemwood.Gemwood.metainfo.xml \
         /usr/share/man/man6/gemwood.6.gz \
         /usr/share/icons/hicolor/48x48/apps/gemwood.png /usr/share/icons/hicolor/scalable/apps/gemwood.svg; do
    grep -qx "$f" "$work/files" || fail "the package lacks $f"
done
# Every asset the build rendered is in the package.
for a in "$build"/assets/*.qoi "$build"/assets/*.wav "$build"/assets/*.mp3; do
    grep -qx "/usr/share/gemwood/assets/$(basename "$a")" "$work/files" || fail "the package lacks the asset $(basename "$a")"
done

depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libbox2d2 fonts-liberation2 libcurl4; do
    echo "$depends" | grep -q "$d" || fail "Depends lacks $d: $depends"
done

dpkg-deb -x "$deb" "$work/root"
readelf -S "$work/root/usr/bin/gemwood" | grep -q '\.symtab\|\.debug_' && fail "the packaged binary is not stripped"
"$work/root/usr/bin/gemwood" --version > /dev/null || fail "the packaged binary does not start"

if command -v appstreamcli > /dev/null; then
    appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.github.gemwood.Gemwood.metainfo.xml" > "$work/as.log" 2>&1 ||
        { cat "$work/as.log"; fail "the metainfo does not validate"; }
fi
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/gemwood.desktop" || fail "the desktop file does not validate"
fi
grep -q '^Keywords=' "$work/root/usr/share/applications/gemwood.desktop" || fail "the desktop file has no keywords"

# Each option of --help is described in the manual page (whose dashes are written \-).
zcat "$work/root/usr/share/man/man6/gemwood.6.gz" | sed 's/\\//g' > "$work/man"
grep -q '^\.TH GEMWOOD 6' "$work/man" || fail "the manual page is not in section 6"
for option in $("$work/root/usr/bin/gemwood" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" "$work/man" || fail "the manual page does not describe $option"
done
echo "package: $(basename "$deb") holds $(wc -l < "$work/files") entries; Depends: $depends"
