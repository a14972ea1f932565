#!/bin/sh
# Installs the build into a scratch prefix and packages it as a .deb: every
# program and its compressed manual page land in the usual places, the manual
# page names every option and setting, the package depends on the libraries
# the binary links (the spooler library is opened on demand, so only
# recommended), its changelog is of the version the program reports, and
# lintian, where installed, finds nothing to warn about. The package is made
# with the build's packages alone, as after run.sh on a fresh machine.
set -eu
build=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/deps.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
[ -x "$scratch/usr/bin/tarvik" ] || fail "no bin/tarvik"
[ -x "$scratch/usr/bin/tarvik-results" ] || fail "no bin/tarvik-results"
[ -x "$scratch/usr/bin/tarvik-web" ] || fail "no bin/tarvik-web"
[ -f "$scratch/usr/lib/systemd/system/tarvik-web.service" ] || fail "no tarvik-web.service"
for program in "$scratch"/usr/bin/*; do
    name=$(basename "$program")
    [ -f "$scratch/usr/share/man/man1/$name.1.gz" ] || fail "no share/man/man1/$name.1.gz"
done
for page in $(find "$scratch/usr/share/man" -type f); do
    case $page in *.gz) gzip -t "$page" || fail "$page is no gzip file" ;;
                  *) fail "manual page not compressed: $page" ;; esac
done
man=$(zcat "$scratch/usr/share/man/man1/tarvik.1.gz")
for word in TARVIK_DRIVE_A TARVIK_DRIVE_B TARVIK_PRINTER "EXIT STATUS" KEYS FILES "\\-\\-help" "\\-\\-version"; do
    echo "$man" | grep -qF -- "$word" || fail "manual page lacks $word"
done

# One version: the program's, the manual page's and the changelog's first entry.
version=$("$scratch/usr/bin/tarvik" --version)
version=${version#tarvik }
echo "$man" | head -1 | grep -q "\"Tarvik $version\"" || fail "manual page is not of $version"
changelog=$(zcat "$scratch/usr/share/doc/tarvik/changelog.gz" | head -1)
[ "$changelog" = "tarvik ($version) unstable; urgency=medium" ] ||
    fail "changelog starts '$changelog', not version $version"
[ -f "$scratch/usr/share/doc/tarvik/copyright" ] || fail "no copyright file"

# The package step needs nothing that only the test packages bring: every
# program cpack uses for a Debian package belongs to a build package, to a
# package they depend on, or to an essential one. (CMake finds programs in
# the system's directories whatever PATH says, so hiding them from cpack
# proves nothing; their owners do.)
if command -v apt-cache >/dev/null && command -v dpkg-query >/dev/null; then
    provided=$(
        apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
            --no-breaks --no-replaces --no-enhances $BUILD_PACKAGES 2>/dev/null |
            grep -v '^[ <]' | sed 's/:.*//'
        dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }'
    )
    for tool in file dpkg-shlibdeps objdump strip; do
        path=$(command -v "$tool") || fail "no $tool for the package step"
        owners=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null) ||
            fail "$tool ($path) belongs to no package"
        found=""
        for owner in $(echo "$owners" | sed 's/: .*//; s/,/ /g; s/:[^ ]*//g'); do
            echo "$provided" | grep -qx "$owner" && found=$owner
        done
        [ -n "$found" ] ||
            fail "$tool comes from $(echo "$owners" | sed 's/: .*//'), not from the build packages ($BUILD_PACKAGES)"
    done
fi

if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
    deb=$(ls "$scratch"/tarvik_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "$depends" | grep -q libncursesw6 || fail "Depends lacks libncursesw6: $depends"
    echo "$depends" | grep -q libcups && fail "Depends names libcups: $depends"
    dpkg-deb -c "$deb" | grep "usr/bin/tarvik$" >/dev/null || fail "package lacks usr/bin/tarvik"
    dpkg-deb -c "$deb" | grep -q "usr/bin/tarvik-results$" || fail "package lacks tarvik-results"
    dpkg-deb -c "$deb" | grep -q "usr/bin/tarvik-web$" || fail "package lacks tarvik-web"
    dpkg-deb -c "$deb" | grep -q "lib/systemd/system/tarvik-web.service$" ||
        fail "package lacks tarvik-web.service"
    dpkg-deb -x "$deb" "$scratch/deb"
    for program in "$scratch"/deb/usr/bin/*; do
        readelf -S "$program" | grep -q '\.symtab' && fail "not stripped: $program"
    done
    if command -v lintian >/dev/null; then
        # Errors and warnings fail; pedantic notes and information are shown.
        findings=$(lintian --pedantic --info "$deb" 2>&1 | grep -v "root privileges") || true
        [ -z "$findings" ] || echo "$findings"
        echo "$findings" | grep -q '^[EW]:' && fail "lintian reports errors or warnings"
    else
        echo "lintian not installed: package not checked"
    fi
fi
echo ok
