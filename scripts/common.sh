# Shared by scripts/run and scripts/test: installing what is missing, and the build.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build"
# What is fetched or built once for the Windows build and kept between checkouts: Qt for MinGW
# unpacked from its tarball (scripts/windows), Google Benchmark for MinGW
# (scripts/windows-benchmark-lib).
cache_dir="${XDG_CACHE_HOME:-$HOME/.cache}/tarn57k"
benchmark_mingw="$cache_dir/benchmark-mingw"
# Qt 5.15 for MinGW-w64 built here by scripts/build-qt-mingw, when no other is given.
qt_mingw_built="$cache_dir/qt5-mingw-built"

# What a build and the tests need on Debian 12: ncurses (libncurses-dev) for the terminal panel;
# its tests run it in tmux, with the 24-bit colour terminfo entries of ncurses-term; libmicrohttpd
# (with GnuTLS, whose libgnutls28-dev checks the certificate and key) for the web panel's HTTP, and
# openssl to make its tests' certificates and to try its TLS as a client would; an X server of the
# tests' own (xvfb) with the desktop's Xft.dpi set by xrdb (x11-xserver-utils), for the window at
# every screen scaling; Qt Linguist's lupdate and lrelease (qttools5-dev-tools) for the catalogues,
# and Qt's own Russian words (qttranslations5-l10n), which the window's tests check.
build_packages=(cmake make g++ pkg-config qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qttranslations5-l10n libqt5serialport5-dev libbenchmark-dev
    libncurses-dev ncurses-term tmux libmicrohttpd-dev libgnutls28-dev openssl xvfb x11-xserver-utils)
# The web panel's tests in a real browser: headless Chromium through WebDriver, from Python; nginx
# (nginx-light) as the reverse proxy of the README's recipes, run by the tests as their own user.
browser_packages=(chromium chromium-driver python3-selenium fonts-liberation nginx-light)
# Fuzzing and the sanitizer runs.
fuzz_packages=(clang libclang-rt-14-dev)
# The Debian package: dpkg-shlibdeps (dpkg-dev, which uses file) for its dependencies, help2man
# for the manual pages and the ru_RU locale's source (locales) for its Russian ones, rsvg-convert
# (librsvg2-bin) for the PNG icons; and for checking it,
# lintian, desktop-file-validate (desktop-file-utils), appstreamcli (appstream) and systemd-analyze
# (systemd) for the web panel's service.
package_packages=(dpkg-dev file help2man locales librsvg2-bin lintian desktop-file-utils appstream systemd)
# The Windows build (scripts/windows): MinGW-w64 with POSIX threads, xz for Qt's tarball; for the
# programs' icon, the installer and the zip, rsvg-convert (librsvg2-bin) and icotool (icoutils),
# makensis (nsis) and zip; Wine (64-bit) to run the programs it makes, the tool in a terminal
# (tmux) that Ctrl-C is typed into, and the window on an X server of its own (xvfb), typed into
# and pressed with xdotool; Liberation Mono (fonts-liberation) for the window's Courier New, which
# Wine lacks.
windows_packages=(cmake make xz-utils g++-mingw-w64-x86-64-posix nsis librsvg2-bin icoutils zip)
wine_packages=(wine64 tmux xvfb xauth xdotool fonts-liberation)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "error: need root to run: $*  (no sudo found)" >&2
        exit 1
    fi
}

# Installs those of the named Debian packages that are not installed yet, and says which.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "error: apt-get not found; install these Debian packages by hand: ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing Debian packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures build/ and builds everything, or only the targets named.
build() {
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    if [ $# -eq 0 ]; then
        cmake --build "$build_dir" -j "$(nproc)"
    else
        cmake --build "$build_dir" -j "$(nproc)" --target "$@"
    fi
}

# Fetches the files of Debian's source package <name>[=<version>] into <folder> (made if missing)
# through apt with a sources list, index lists and cache of its own: deb-src lines for the Debian
# archives the system takes its packages from (its mirror, its suites), read from apt's own index
# list; the system's sources, lists and package cache stay as they are. apt checks the files
# against the archive's signed index.
fetch_debian_source() {
    local package=$1 folder=$2 own archives
    ensure_packages dpkg-dev debian-archive-keyring
    own=$(mktemp -d)
    mkdir -p "$own/sources" "$own/lists/partial" "$own/cache/archives/partial" "$folder"
    # apt run by root fetches as its own user (_apt), which must reach the folders and write the
    # source's files.
    chmod 755 "$own"
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$folder"; fi
    archives=$(debian_archives)
    if [ -z "$archives" ]; then
        as_root apt-get update -qq
        archives=$(debian_archives)
    fi
    if [ -z "$archives" ]; then
        rm -rf "$own"
        echo "error: apt knows no Debian archive to fetch the source of $package from" >&2
        exit 1
    fi
    while read -r uri release; do
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $release main"
    done <<<"$archives" >"$own/sources/debian-src.list"
    local apt_own=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$own/sources"
        -o Dir::State::Lists="$own/lists" -o Dir::Cache="$own/cache")
    apt-get "${apt_own[@]}" -qq update
    (cd "$folder" && apt-get "${apt_own[@]}" -qq source --download-only "$package")
    rm -rf "$own"
}
debian_archives() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 'Origin: Debian' \
        'Component: main' | sort -u
}
