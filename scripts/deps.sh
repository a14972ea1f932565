# Sourced by run.sh and test.sh: makes sure the Debian packages they need are
# installed. As root it installs what is missing, without the packages they
# only recommend (no test needs those), and says in one line per group what it
# installed and downloaded; apt's own output goes to a log, which a failure
# names. Otherwise it names what is missing and stops.
# Usage: need_packages GROUP PACKAGE...   (GROUP: a word for the messages)
need_packages() {
    group=$1
    shift
    missing=""
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $pkg"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "Missing Debian packages for the $group:$missing" >&2
        echo "Install them as root with: apt-get install --no-install-recommends$missing" >&2
        exit 1
    fi
    # A file of our own: a fixed name in /tmp could be another's symlink.
    log=$(mktemp "${TMPDIR:-/tmp}/tarvik-packages.XXXXXX") || exit 1
    export DEBIAN_FRONTEND=noninteractive
    printf '== %s packages:%s ...' "$group" "$missing" >&2
    # The package lists are fetched once per run, before the first install.
    if [ -z "${packages_updated:-}" ]; then
        apt-get update >>"$log" 2>&1 || need_packages_failed "$group" "$log" "apt-get update"
        packages_updated=1
    fi
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $missing >>"$log" 2>&1 ||
        need_packages_failed "$group" "$log" "apt-get install"
    # apt's summary: "3 newly installed" and "Need to get 35.2 MB of archives."
    # (or "Need to get 0 B/35.2 MB", the rest in its cache).
    count=$(sed -n 's/^.* upgraded, \([0-9]*\) newly installed.*/\1/p' "$log" | tail -n 1)
    download=$(sed -n 's/^Need to get \(.*\) of archives\..*/\1/p' "$log" | tail -n 1 | sed 's#/.*##')
    echo " ${count:-?} installed with their dependencies, ${download:-0 B} downloaded" >&2
    rm -f "$log"
}

need_packages_failed() {
    echo " failed" >&2
    echo "Could not install the $1 packages ($3 failed); apt's output is in $2, ending:" >&2
    tail -n 5 "$2" | sed 's/^/    /' >&2
    exit 1
}

# The page's terminal, xterm.js and its fit add-on, comes from the npm registry
# at the versions package-lock.json pins (with their integrity hashes) into
# node_modules/, which the build copies and tarvik-web serves: the build
# itself never downloads. npm comes with Debian's nodejs or is a package of its
# own; a nodejs that carries npm is not asked to take Debian's as well.
need_node_modules() {
    command -v npm >/dev/null 2>&1 || need_packages npm npm
    root=${here:?the sourcing script sets here, its folder}
    [ "$root/node_modules/.package-lock.json" -nt "$root/package-lock.json" ] && return 0
    echo "Fetching the page's npm packages (npm ci)" >&2
    (cd "$root" && npm ci --ignore-scripts --no-audit --no-fund >&2) && return 0
    echo "npm ci failed: the page's terminal (node_modules/@xterm) is missing" >&2
    exit 1
}

# The build, and the Debian package made from it (cpack -G DEB needs file and
# dpkg-shlibdeps), as the README's Install section makes them after run.sh.
BUILD_PACKAGES="cmake g++ ninja-build pkg-config libncurses-dev libcups2-dev libssl-dev file dpkg-dev libwebsockets-dev nodejs"
TEST_PACKAGES="libgtest-dev tmux cups cups-client cups-filters ghostscript clang libclang-rt-14-dev clang-format lintian xvfb rxvt-unicode x11-apps fonts-dejavu-core chromium poppler-utils openssl chromium-driver python3-selenium python3-websocket nginx strace firefox-esr systemd"
