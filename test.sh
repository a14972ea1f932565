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
# The build of the README's Install section (and of run.sh) comes first: with
# -Werror, a compiler warning that only the full optimisation shows fails here.
echo "== release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"
for preset in ${TARVIK_PRESETS:-default sanitize}; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    # A filter that matches no test is a mistake, not a success.
    ctest --preset "$preset" -j "$jobs" --no-tests=error "$@"
done
