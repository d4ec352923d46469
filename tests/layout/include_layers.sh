#!/bin/sh
# Every include between the source folders points down this order: a folder
# may include its own headers and those of the folders listed before it on
# its line, never one above it.
set -eu
root=$1
status=0
# below PREFIX FOLDER ALLOWED...: the includes of PREFIX/FOLDER that name
# another folder of PREFIX name one of ALLOWED.
below() {
    prefix=$1 folder=$2; shift 2
    allowed="$folder $*"
    for target in $(grep -rhoE "#include \"$prefix[A-Za-z0-9_-]+/" "$root/$prefix$folder" |
                    sed "s|#include \"$prefix||; s|/\$||" | sort -u); do
        case " $allowed " in
            *" $target "*) ;;
            *) echo "$prefix$folder includes $prefix$target/, which is not below it:"
               grep -rn "#include \"$prefix$target/" "$root/$prefix$folder"
               status=1 ;;
        esac
    done
}
check() { below "" "$@"; }
check ui
check trax
check features
check matching
check Helper   ui
check host     ui trax Helper
check fenwix   ui trax Helper host
check nalvex   ui trax features matching Helper host fenwix
check eval     trax

# The evaluation library's parts, the same way: each may include its own
# headers and those of the parts listed after it.
check_part() { below eval/ "$@"; }
check_part regions
check_part sequences   regions
check_part session     regions sequences
check_part experiments regions sequences session
check_part measures    regions sequences session experiments
check_part runs        regions sequences session experiments measures
check_part store       regions sequences session experiments measures runs
check_part report      regions sequences session experiments measures runs
check_part figures     regions sequences session experiments measures runs report
check_part parallel

# A program's folder is not a library: only trax-run's own tests include its
# headers.
users=$(grep -rlE '#include "tools/trax-run/' "$root" --include='*.h' --include='*.cpp' |
        grep -v -e "^$root/tools/trax-run/" -e "^$root/tests/trax-run/" -e "^$root/build" || true)
if [ -n "$users" ]; then
    echo "outside tools/trax-run, these include its headers:"
    echo "$users"
    status=1
fi
exit $status
