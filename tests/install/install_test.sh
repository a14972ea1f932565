#!/bin/sh
# Installs the build into a scratch prefix and packages it as a .deb: every
# program and its compressed manual page land in the usual places, the manual
# page names every option and setting, the package depends on the libraries
# the binary links (the spooler library is opened on demand, so only
# recommended), its changelog is of the version the program reports,
# tarvik-submit is set-group-ID to tarvik when root installs it (anyone else
# is told how) and the package's maintainer scripts make it so, and
# lintian, where installed, finds nothing to warn about. The package is made
# with the build's packages alone, as after run.sh on a fresh machine.
set -eu
build=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/deps.sh"
scratch=$(mktemp -d)
# The install as root makes the group tarvik when it is missing; the test
# removes it again then, and only then.
made_group=""
if [ "$(id -u)" = 0 ] && ! getent group tarvik >/dev/null; then
    made_group=yes
fi
cleanup() {
    rm -rf "$scratch"
    if [ -n "$made_group" ] && getent group tarvik >/dev/null; then groupdel tarvik; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

said=$(cmake --install "$build" --prefix "$scratch/usr" 2>&1 >/dev/null)
# tarvik-submit: set-group-ID to tarvik, root's, when root installs; anyone
# else is told the commands.
submit="$scratch/usr/bin/tarvik-submit"
[ -x "$submit" ] || fail "no bin/tarvik-submit"
if [ "$(id -u)" = 0 ]; then
    [ "$(stat -c '%a %U %G' "$submit")" = "2755 root tarvik" ] ||
        fail "tarvik-submit installed as $(stat -c '%a %U %G' "$submit"), not 2755 root tarvik"
    # As another account, into a folder of its own: the two commands.
    other=$(mktemp -d)
    chown nobody "$other"
    said=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
        cmake --install "$build" --prefix "$other/usr" 2>&1 || true)
    rm -rf "$other"
fi
for command in "groupadd -f --system tarvik" "chown root:tarvik" "chmod 2755"; do
    [ "$(id -u)" != 0 ] || echo "$said" | grep -qF -- "$command" ||
        fail "an install by another account does not say: $command"
done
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
    echo "$depends" | grep -q adduser || fail "Depends lacks adduser (addgroup): $depends"
    # The maintainer scripts give tarvik-submit its group and mode, and take
    # the override away again; lintian is told why.
    dpkg-deb -I "$deb" postinst | grep -q "dpkg-statoverride --update --add root tarvik 2755 /usr/bin/tarvik-submit" ||
        fail "postinst does not make tarvik-submit 2755 root tarvik"
    dpkg-deb -I "$deb" postinst | grep -q "addgroup --system" || fail "postinst makes no group tarvik"
    dpkg-deb -I "$deb" postrm | grep -q "dpkg-statoverride --remove /usr/bin/tarvik-submit" ||
        fail "postrm keeps the statoverride"
    dpkg-deb -c "$deb" | grep "usr/share/lintian/overrides/tarvik$" >/dev/null ||
        fail "package lacks its lintian override"
    dpkg-deb -x "$deb" "$scratch/deb"
    for program in "$scratch"/deb/usr/bin/*; do
        readelf -S "$program" | grep -q '\.symtab' && fail "not stripped: $program"
    done
    if command -v lintian >/dev/null; then
        # Errors and warnings fail; pedantic notes and information are shown.
        # Its temporary files go to the scratch folder, which is removed.
        findings=$(TMPDIR="$scratch" lintian --pedantic --info "$deb" 2>&1 | grep -v "root privileges") || true
        [ -z "$findings" ] || echo "$findings"
        echo "$findings" | grep -q '^[EW]:' && fail "lintian reports errors or warnings"
    else
        echo "lintian not installed: package not checked"
    fi
fi
echo ok
