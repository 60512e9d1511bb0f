#!/bin/sh
# Builds the Debian package from the build tree, checks its control fields and contents,
# unpacks it into a throwaway root and runs the programs from there with the system's Qt.
#   check-deb.sh BUILD_DIR WORK_DIR VERSION      (CPACK may name the cpack to use)
set -eu
build=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "$*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work"
"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" \
    || { cat "$work/cpack.log" >&2; exit 1; }
deb=$work/out/k500setup_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work/out")"

[ "$(dpkg-deb -f "$deb" Package)" = k500setup ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "wrong package version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins libqt6sql6-sqlite; do
    echo "$depends" | grep -q "\\b$needed\\b" || fail "Depends lacks $needed: $depends"
done

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | LC_ALL=C sort \
    >"$work/contents.txt"
diff -u "$here/installed-files.txt" "$work/contents.txt"

root=$work/root
dpkg -x "$deb" "$root"
file -L "$root/usr/bin/k500setup" | grep -q ', stripped' || fail "k500setup is not stripped"
# The licence, where Debian looks for it, in its machine-readable format.
copyright=$root/usr/share/doc/k500setup/copyright
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" \
    || fail "no machine-readable copyright in the package"
grep -q '^License: GPL-3.0-or-later$' "$copyright" || fail "the copyright names no GPL-3.0-or-later"
got=$(env -u LD_LIBRARY_PATH "$root/usr/bin/k500setup" --version)
[ "$got" = "k500setup $version" ] || fail "k500setup --version printed '$got'"
env -u LD_LIBRARY_PATH "$root/usr/bin/k500sim" --help | grep -q -- '--pty' \
    || fail "k500sim --help does not list --pty"
echo "$(basename "$deb") checked; Depends: $depends"
