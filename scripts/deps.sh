# Sourced by run.sh and test.sh: makes sure the Debian packages they need are
# installed. As root it installs what is missing; otherwise it names it and stops.
# Usage: need_packages PACKAGE...
need_packages() {
    missing=""
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $pkg"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing Debian packages:$missing" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >&2 && apt-get install -y -qq $missing >&2 && return 0
        echo "Could not install:$missing" >&2
        exit 1
    fi
    echo "Missing Debian packages:$missing" >&2
    echo "Install them as root with: apt-get install$missing" >&2
    exit 1
}

# The build, and the Debian package made from it (cpack -G DEB needs file and
# dpkg-shlibdeps), as the README's Install section makes them after run.sh.
BUILD_PACKAGES="cmake g++ ninja-build pkg-config libncurses-dev libcups2-dev libssl-dev file dpkg-dev"
TEST_PACKAGES="libgtest-dev tmux cups cups-client cups-filters ghostscript clang libclang-rt-14-dev clang-format lintian xvfb rxvt-unicode x11-apps fonts-dejavu-core chromium poppler-utils shellinabox openssl chromium-driver python3-selenium strace"
