#!/bin/sh
# Installs the build into a scratch prefix and packages it as a .deb: the
# binary and its manual page land in the usual places, the manual page names
# every option and setting, and the package depends on the libraries the
# binary links (the spooler library is opened on demand, so only recommended).
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
[ -x "$scratch/usr/bin/tarvik" ] || fail "no bin/tarvik"
man="$scratch/usr/share/man/man1/tarvik.1"
[ -f "$man" ] || fail "no share/man/man1/tarvik.1"
[ -x "$scratch/usr/bin/tarvik-results" ] || fail "no bin/tarvik-results"
[ -f "$scratch/usr/share/man/man1/tarvik-results.1" ] || fail "no share/man/man1/tarvik-results.1"
for word in TARVIK_DRIVE_A TARVIK_DRIVE_B TARVIK_PRINTER "EXIT STATUS" KEYS FILES; do
    grep -q -- "$word" "$man" || fail "manual page lacks $word"
done

if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
    deb=$(ls "$scratch"/tarvik_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "$depends" | grep -q libncursesw6 || fail "Depends lacks libncursesw6: $depends"
    echo "$depends" | grep -q libcups && fail "Depends names libcups: $depends"
    dpkg-deb -c "$deb" | grep -q "usr/bin/tarvik$" || fail "package lacks usr/bin/tarvik"
    dpkg-deb -c "$deb" | grep -q "usr/bin/tarvik-results$" || fail "package lacks tarvik-results"
fi
echo ok
