#!/bin/sh
# The arrows between the folders point one way, down:
#   control -> report -> questions -> console -> platform
# A file includes headers of its own folder and of the folders below it only;
# the class results read the report layout and never the quiz's control; the
# web launcher runs the quiz and includes nothing of it; the submission
# program uses the report reader and the judging, and the quiz only runs it.
# Prints each include that points up and fails if there is one.
set -eu
cd "$1"
status=0
# forbid FOLDER HIGHER...: no file of FOLDER includes a header of HIGHER.
forbid() {
    folder=$1
    shift
    for higher in "$@"; do
        if grep -n "^#include \"$higher/" "$folder"/*.cpp "$folder"/*.h 2>/dev/null; then
            echo "FAIL: $folder/ includes $higher/, a folder above it" >&2
            status=1
        fi
    done
}
forbid platform console questions report control results
forbid console questions report control results
forbid questions report control results
forbid report control results
forbid results control console
forbid web control console questions report platform results
# The submission program links no screen, keyboard or terminal code, and
# nothing of the quiz includes it.
forbid submit control console results web
forbid control submit
forbid report submit
forbid platform submit
exit $status
