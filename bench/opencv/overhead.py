#!/usr/bin/env python3
"""What calling our trackers from Python costs over calling them from C++.

    bench/opencv/overhead.py [--build DIR] [--reps N] [--frames N] [--data DIR]

For every shared sequence and tracker, the processor time of init and update
over the whole sequence (frames decoded in colour beforehand, one thread, one
core) through the Python module and through the C++ classes
(BUILD/bench/opencv/trackers_cpp_timing), the two alternating --reps times;
prints the fastest run of each, the overhead of Python over C++, and checks
that both ended on the same box. On a shared machine one run varies by tens of
percent, so only the totals over many frames say much. What the trackers print
while timed is discarded.
"""

import argparse
import glob
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
parser.add_argument("--reps", type=int, default=5)
parser.add_argument("--frames", type=int, default=0, help="first N frames only (0: all)")
parser.add_argument("--data", default=os.path.join(here, "..", "..", "..", "shared", "data"))
args = parser.parse_args()

sys.path.insert(0, os.path.join(args.build, "python"))
import cv2  # noqa: E402
import numpy as np  # noqa: E402
import nalvex  # noqa: E402

cv2.setNumThreads(1)
os.sched_setaffinity(0, {max(os.sched_getaffinity(0))})  # the C++ runs inherit it
KINDS = {"fenwix": nalvex.TrackerFenwix, "nalvex-hybrid": nalvex.TrackerNalvexHybrid,
         "nalvex": nalvex.TrackerNalvex}
timing = os.path.join(args.build, "bench", "opencv", "trackers_cpp_timing")


def load(folder):
    with open(os.path.join(folder, "groundtruth.txt")) as gt:
        corners = np.array(gt.readline().split(","), np.float32).reshape(4, 2)
    frames = []
    while not args.frames or len(frames) < args.frames:
        name = os.path.join(folder, "%08d.jpg" % (len(frames) + 1))
        if not os.path.exists(name):
            break
        frames.append(cv2.imread(name))
    return frames, cv2.boundingRect(corners)


def python_run(cls, frames, box):
    warmup = cls.create()  # as trackers_cpp_timing warms up
    warmup.init(frames[0], box)
    for frame in frames[1:5]:
        warmup.update(frame)
    tracker = cls.create()
    start = time.process_time()
    tracker.init(frames[0], box)
    for frame in frames[1:]:
        _, last = tracker.update(frame)
    return time.process_time() - start, last


def cpp_run(kind, folder):
    command = [timing, kind, folder] + ([str(args.frames)] if args.frames else [])
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    words = out.split()[-9:]  # seconds S frames N box X Y W H
    return float(words[1]), tuple(int(w) for w in words[5:])


# The trackers' start-up lines would bury the table: standard output goes to
# /dev/null while timing.
sys.stdout.flush()
saved_stdout = os.dup(1)
devnull = os.open(os.devnull, os.O_WRONLY)
os.dup2(devnull, 1)
rows = []
for folder in sorted(glob.glob(os.path.join(args.data, "*", "groundtruth.txt"))):
    folder = os.path.dirname(folder)
    frames, box = load(folder)
    if not frames:
        continue
    for kind, cls in KINDS.items():
        cpp, py = [], []
        for _ in range(args.reps):
            seconds, cpp_box = cpp_run(kind, folder)
            cpp.append(seconds)
            seconds, py_box = python_run(cls, frames, box)
            py.append(seconds)
            if cpp_box != py_box:
                raise SystemExit("%s on %s: C++ ended on %s, Python on %s" %
                                 (kind, folder, cpp_box, py_box))
        rows.append((os.path.basename(folder), kind, len(frames), min(cpp), min(py)))

os.dup2(saved_stdout, 1)

print("%-13s %-14s %6s %12s %12s %9s" % ("sequence", "tracker", "frames", "C++ ms/fr",
                                          "Python ms/fr", "overhead"))
for name, kind, n, cpp, py in rows:
    print("%-13s %-14s %6d %12.3f %12.3f %8.2f%%" % (name, kind, n, 1000 * cpp / n,
                                                     1000 * py / n, 100 * (py / cpp - 1)))
for kind in KINDS:
    cpp = sum(r[3] for r in rows if r[1] == kind)
    py = sum(r[4] for r in rows if r[1] == kind)
    if cpp > 0:
        print("%-28s %6s %12.1f s %10.1f s %8.2f%%" % ("all sequences, " + kind, "", cpp, py,
                                                      100 * (py / cpp - 1)))
cpp, py = sum(r[3] for r in rows), sum(r[4] for r in rows)
if cpp > 0:
    print("overall: Python costs %.2f%% over C++ (bar: 5%%)" % (100 * (py / cpp - 1)))
