#!/bin/sh
# A new user's way in: a fresh virtual environment of Debian's interpreter
# (with its numpy and cv2), pip install of the checkout into it, and the
# README's Python example run from outside the source tree, on a small video.
# Usage: pip_install_test.sh CHECKOUT PIP_BUILD_DIR
set -eu
source=$1
export NALVEX_PIP_BUILD_DIR=$2 CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-cache-dir --no-build-isolation --no-index -q "$source" \
    > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
cd "$work"
"$work/venv/bin/python" - "$source/README.md" <<'PY'
import os, re, sys

import cv2
import numpy as np

import nalvex

assert not nalvex.__file__.startswith(os.path.dirname(os.path.abspath(sys.argv[1]))), nalvex.__file__
readme = open(sys.argv[1]).read()
example = re.search(r"```python\n(.*?)```", readme, re.S).group(1)
# A textured square moving right over a grey background, 20 frames.
texture = np.random.default_rng(3).integers(0, 256, (80, 80, 3), dtype=np.uint8)
for i in range(20):
    frame = np.full((240, 320, 3), 90, np.uint8)
    frame[60:140, 40 + 3 * i:120 + 3 * i] = texture
    cv2.imwrite("%03d.png" % i, frame)
x, y, w, h = 40, 60, 80, 80
exec(example.replace('"video.mp4"', '"%03d.png"'))
assert ok and abs(box[0] - (40 + 3 * 19)) <= 4, (ok, box)
print("README example: ok", box)
PY
