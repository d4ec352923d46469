#!/bin/sh
# A new user's way in: pip install of the checkout into fresh virtual
# environments of Debian's interpreter, offline: a plain one (numpy missing,
# and named), and one with Debian's numpy and cv2, where the README's Python
# example runs from outside the source tree, on a small video.
# Usage: pip_install_test.sh CHECKOUT PIP_BUILD_DIR
set -eu
source=$1
export NALVEX_PIP_BUILD_DIR=$2 CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A plain environment offline: the one thing missing, numpy, is named; without
# it the module still installs and imports.
/usr/bin/python3 -m venv "$work/plain"
if "$work/plain/bin/pip" install --no-cache-dir --no-index "$source" > "$work/log" 2>&1; then
    echo "a plain venv without numpy installed nalvex with its requirement"; exit 1
fi
grep -q "No matching distribution found for numpy" "$work/log" || { cat "$work/log"; exit 1; }
"$work/plain/bin/pip" install --no-cache-dir --no-index --no-deps -q "$source" > "$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
"$work/plain/bin/python" -c "import nalvex; assert nalvex.__version__" || exit 1

# The README's way: Debian's numpy and cv2 seen from the environment, pip's own defaults.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-cache-dir --no-index -q "$source" \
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
