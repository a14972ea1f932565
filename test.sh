#!/bin/sh
# Builds Tarvik and its tests and runs every test, first in the normal build,
# then in the sanitizer build (clang, address and undefined-behaviour checks).
# Extra arguments go to ctest: ./test.sh -R edit_field runs the matching tests.
# TARVIK_PRESETS=default limits the run to the normal build. Under CI
# (CI=true) a test that skips itself fails the run: a machine that cannot run
# a test must not pass it quietly.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
need_packages build $BUILD_PACKAGES
need_packages test $TEST_PACKAGES
need_node_modules
cd "$here"
jobs=$(nproc)
# The build of the README's Install section (and of run.sh) comes first: with
# -Werror, a compiler warning that only the full optimisation shows fails here.
echo "== release build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
for preset in ${TARVIK_PRESETS:-default sanitize}; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    junit="$here/build/ctest-$preset.xml"
    rm -f "$junit"
    # A filter that matches no test is a mistake, not a success.
    ctest --preset "$preset" -j "$jobs" --no-tests=error --output-junit "$junit" "$@"
    if [ "${CI:-}" = true ]; then
        skipped=$(awk -F'"' '/<testcase /{name=$2} /<skipped/{print name}' "$junit")
        if [ -n "$skipped" ]; then
            echo "== $preset build: tests skipped under CI, which counts as a failure:" >&2
            echo "$skipped" | sed 's/^/    /' >&2
            exit 1
        fi
    fi
done
