#!/bin/sh
# Installs the build into a staging root under prefix /usr and checks what lands there: exactly
# the files in installed-files.txt, a desktop entry and AppStream metainfo that validate, the
# metainfo's newest release being this version, the licence declared alike in the metainfo and
# the copyright file, and man pages that format without warnings.
#   check-install.sh BUILD_DIR WORK_DIR VERSION      (CMAKE may name the cmake to use)
set -eu
build=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$work/root
id=org.k500setup.K500Setup

rm -rf "$work" && mkdir -p "$work"
DESTDIR=$root "${CMAKE:-cmake}" --install "$build" --prefix /usr >"$work/install.log"
(cd "$root" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort) >"$work/installed.txt"
diff -u "$here/installed-files.txt" "$work/installed.txt"

desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$id.metainfo.xml"
# The same with the tree around it: the desktop entry the metainfo launches must be there.
appstreamcli validate-tree --no-net "$root"

# The licence the metainfo declares is the one of the LICENSE file and the package's copyright.
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
    "$root/usr/share/metainfo/$id.metainfo.xml" || { echo "the metainfo declares no GPL-3.0-or-later" >&2; exit 1; }
grep -q '^License: GPL-3.0-or-later$' "$root/usr/share/doc/k500setup/copyright" \
    || { echo "the installed copyright names no GPL-3.0-or-later" >&2; exit 1; }

newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
    "$root/usr/share/metainfo/$id.metainfo.xml" | head -n 1)
if [ "$newest" != "$version" ]; then
    echo "the metainfo's newest release is '$newest', the project is at $version" >&2
    exit 1
fi

for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings" >&2
        exit 1
    fi
done
echo "staged install checked: $(wc -l <"$work/installed.txt") files"
