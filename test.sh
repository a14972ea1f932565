#!/bin/sh
# Builds Tarvik and its tests and runs every test, first in the normal build,
# then in the sanitizer build (clang, address and undefined-behaviour checks).
# Extra arguments go to ctest: ./test.sh -R edit_field runs the matching tests.
# TARVIK_PRESETS=default limits the run to the normal build.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
need_packages $BUILD_PACKAGES $TEST_PACKAGES
cd "$here"
jobs=$(nproc)
for preset in ${TARVIK_PRESETS:-default sanitize}; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" "$@"
done
