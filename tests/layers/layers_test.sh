#!/bin/sh
# The arrows between the folders point one way, down:
#   control -> report -> questions -> console -> platform
# A file includes headers of its own folder and of the folders below it only;
# the class results read the report layout and never the quiz's control; the
# web launcher runs the quiz and includes nothing of it. The library the
# class results link (tarvik_shared) draws nothing and reads no key: none of
# its sources, nor any header they reach, includes console/ or control/.
# Includes are read in any form: "dir/..." or <dir/...>, spaces anywhere.
# The submission program uses the report reader and the judging; the quiz
# only runs it.
# Prints each include that points up and fails if there is one.
set -eu
cd "$1"
status=0
# The folders of the tree, as an include names them.
ours='(platform|console|questions|report|control|results|web|submit)'
include_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]"

# forbid FOLDER HIGHER...: no file of FOLDER includes a header of HIGHER.
forbid() {
    folder=$1
    shift
    for higher in "$@"; do
        if grep -En "$include_re$higher/" "$folder"/*.cpp "$folder"/*.h 2>/dev/null; then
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

# The files of our tree that FILE includes, one a line.
includes_of() {
    sed -En "s@$include_re($ours/[^\">]+)[\">].*@\\1@p" "$1"
}

# tarvik_shared: its sources as CMakeLists.txt lists them, and every header of
# ours they reach.
shared=$(sed -n '/^set(TARVIK_SHARED_SOURCES/,/)/p' CMakeLists.txt |
    sed -e 's/^set(TARVIK_SHARED_SOURCES//' -e 's/)//' | tr -s ' \t' '\n\n' | grep -E '\.cpp$')
if [ -z "$shared" ]; then
    echo "FAIL: no TARVIK_SHARED_SOURCES found in CMakeLists.txt" >&2
    exit 1
fi
seen=""
todo=$shared
while [ -n "$todo" ]; do
    next=""
    for file in $todo; do
        case " $seen " in *" $file "*) continue ;; esac
        seen="$seen $file"
        [ -f "$file" ] || continue
        for header in $(includes_of "$file"); do
            case "$header" in
            console/* | control/*)
                echo "$file: $header" >&2
                echo "FAIL: tarvik_shared reaches $header, above what the class results may use" >&2
                status=1
                ;;
            esac
            next="$next $header"
        done
    done
    todo=$next
done

# The submission program links no screen, keyboard or terminal code, and
# nothing of the quiz includes it.
forbid submit control console results web
forbid control submit
forbid report submit
forbid platform submit
exit $status
