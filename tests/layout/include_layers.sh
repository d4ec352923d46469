#!/bin/sh
# Every include between the source folders points down this order: a folder
# may include its own headers and those of the folders listed before it on
# its line, never one above it.
set -eu
root=$1
status=0
check() {
    folder=$1; shift
    allowed="$folder $*"
    for target in $(grep -rhoE '#include "[A-Za-z0-9_-]+/' "$root/$folder" |
                    sed 's/#include "//; s|/$||' | sort -u); do
        case " $allowed " in
            *" $target "*) ;;
            *) echo "$folder includes $target/, which is not below it:"
               grep -rn "#include \"$target/" "$root/$folder"
               status=1 ;;
        esac
    done
}
check ui
check trax
check features
check matching
check Helper   ui
check host     ui trax Helper
check fenwix   ui trax Helper host
check nalvex   ui trax features matching Helper host fenwix
exit $status
