# Installs, on Debian 12, whatever of the given packages is missing. Sourced by the scripts.
k500_install() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# libqt6svg6 holds the Qt SVG plugins that draw the program's icon. Qt Charts draws the drift
# plots; Debian's qt6-charts-dev needs libqt6opengl6-dev beside it for CMake to find it, without
# depending on it.
K500_BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-base-private-dev qt6-serialport-dev qt6-qpa-plugins
    libqt6svg6 libgl-dev python3 qt6-charts-dev libqt6opengl6-dev)
K500_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
# What the packaging tests use: validators of the desktop entry and the AppStream metainfo,
# groff for the man pages, dpkg-shlibdeps and file for the Debian package.
K500_PACKAGING_PACKAGES=(desktop-file-utils appstream groff-base dpkg-dev file)
# What the tests use besides the build: Qt's SQLite and PostgreSQL drivers (the program needs
# them at run time too), a PostgreSQL server of which tst_recordserver makes a throwaway
# cluster (label postgres), pdftotext, pdfinfo, pdffonts and pdfimages to read exported PDFs
# and the service report back, and the fonts the report embeds.
K500_TEST_PACKAGES=(libqt6sql6-sqlite libqt6sql6-psql postgresql poppler-utils fonts-dejavu-core)
