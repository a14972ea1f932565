#!/bin/sh
# Builds Tarvik if needed and starts it in this terminal; arguments go to the
# quiz (./run.sh /m, ./run.sh /q /n1). The working directory stays drive C:.
# The build is the release preset's (build/release), as the README installs it.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
need_packages build $BUILD_PACKAGES
need_node_modules
build="$here/build/release"
mkdir -p "$build"
if ! (cd "$here" && cmake --preset release && cmake --build --preset release --target tarvik) \
        >"$build/last-build.log" 2>&1 </dev/null; then
    cat "$build/last-build.log" >&2
    exit 1
fi
exec "$build/tarvik" "$@"
