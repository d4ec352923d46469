#!/bin/sh
# Installs the build into a fresh prefix and builds and runs a small project
# of its own against the tracker library three ways: find_package of the
# installed package (with its version), find_package of the build tree's, and
# pkg-config. The programs and tools are installed too, and run from there.
set -eu
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
consume() {  # name, then cmake options
    name=$1; shift
    cmake -S "$source" -B "$work/$name" "$@" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    cmake --build "$work/$name" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    "$work/$name/consumer"
}
consume installed -DCMAKE_PREFIX_PATH="$work/prefix"
consume build-tree -DNalvexTrackers_DIR="$build/opencv"

pc=$(find "$work/prefix" -name nalvex-trackers.pc)
[ -n "$pc" ] || { echo "no nalvex-trackers.pc installed"; exit 1; }
flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs nalvex-trackers)
libdir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir nalvex-trackers)
# shellcheck disable=SC2086
c++ -std=c++17 "$source/main.cpp" -o "$work/pkg-consumer" $flags
LD_LIBRARY_PATH=$libdir "$work/pkg-consumer"

for program in nalvex-hybrid nalvex fenwix trax-run seqgen live offline-run keypoints draw_figures.py; do
    [ -x "$work/prefix/bin/$program" ] || { echo "$program is not installed in bin/"; exit 1; }
done
"$work/prefix/bin/seqgen" "$work/seq" --frames 12 > /dev/null
"$work/prefix/bin/trax-run" --no-progress --plot -o "$work/results" "$work/seq" -- "$work/prefix/bin/fenwix" \
    > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
[ -s "$work/results/plots/success.png" ] || { echo "the installed trax-run drew no figure"; exit 1; }
