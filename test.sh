#!/bin/sh
# Builds Tarvik and its tests and runs every test. Extra arguments go to ctest
# (./test.sh -R edit_field runs the tests whose names match).
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
need_packages $BUILD_PACKAGES $TEST_PACKAGES
build="$here/build/test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
