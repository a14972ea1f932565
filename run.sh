#!/bin/sh
# Builds Tarvik if needed and starts it in this terminal; arguments go to the
# quiz (./run.sh /m, ./run.sh /q /n1). The working directory stays drive C:.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
need_packages $BUILD_PACKAGES
build="$here/build/release"
mkdir -p "$build"
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_TESTS=OFF &&
       cmake --build "$build" --target tarvik; } >"$build/last-build.log" 2>&1 </dev/null; then
    cat "$build/last-build.log" >&2
    exit 1
fi
exec "$build/tarvik" "$@"
