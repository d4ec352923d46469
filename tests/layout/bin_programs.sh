#!/bin/sh
# The build's bin/ holds the programs and tools a user runs, each named in the
# README's "Programs and tools" section, and nothing else.
#   bin_programs.sh README BIN_DIR PROGRAM...
set -eu
readme=$1 bin=$2
shift 2
status=0
# The first word of every `...` in the section.
documented=$(awk '/^## / { inside = /^## Programs and tools/ } inside' "$readme" |
             grep -o '`[^`]*`' | sed 's/^`//; s/[ `].*//' | sort -u)
for program in "$@"; do
    [ -x "$bin/$program" ] || { echo "$bin holds no $program"; status=1; }
    echo "$documented" | grep -qxF -- "$program" ||
        { echo "README.md's \"Programs and tools\" does not name $program"; status=1; }
done
strays=""
for path in "$bin"/*; do
    [ -e "$path" ] || continue
    name=$(basename "$path")
    case " $* " in
        *" $name "*) ;;
        *) strays="$strays $name" ;;
    esac
done
if [ -n "$strays" ]; then
    echo "$bin holds what is not a program or tool:$strays"
    echo "Tests are built into tests/<folder>/ of the build, benchmarks into bench/<folder>/;"
    echo "a file an older build left in bin/ goes with rm -r $bin and a new build."
    status=1
fi
exit $status
