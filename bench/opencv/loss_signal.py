#!/usr/bin/env python3
"""How far update's ok tells a lost object, for our three trackers and for CSRT and KCF.

    bench/opencv/loss_signal.py [--build DIR] [--data DIR] [--frames N]

Every tracker runs over every shared sequence from the first frame's box (the
bounding box of its ground-truth polygon, on colour frames as cv2 decodes
them). For each frame after the first, the box is compared with the ground
truth's bounding box (area overlap); the table gives, over all sequences, how
often ok is False on the frames whose overlap is 0 (a loss the tracker tells)
and how often ok is True on the frames above 0.5 (a hold it does not deny).
"""

import argparse
import glob
import os
import sys

import cv2
import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
parser.add_argument("--data", default=os.path.join(here, "..", "..", "..", "shared", "data"))
parser.add_argument("--frames", type=int, default=0, help="first N frames only (0: all)")
args = parser.parse_args()
sys.path.insert(0, os.path.join(args.build, "python"))
import nalvex  # noqa: E402

nalvex.set_verbose(False)
TRACKERS = {
    "fenwix": nalvex.TrackerFenwix_create,
    "nalvex-hybrid": nalvex.TrackerNalvexHybrid_create,
    "nalvex": nalvex.TrackerNalvex_create,
    "CSRT": cv2.TrackerCSRT_create,
    "KCF": cv2.TrackerKCF_create,
}


def bounds(line):
    v = [float(x) for x in line.replace("\t", ",").split(",")]
    if len(v) == 4:
        return v
    xs, ys = v[0::2], v[1::2]
    return [min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)]


def overlap(a, b):
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    return inter / (a[2] * a[3] + b[2] * b[3] - inter)


sequences = sorted(d for d in glob.glob(os.path.join(args.data, "*")) if os.path.isfile(os.path.join(d, "groundtruth.txt")))
counts = {name: [0, 0, 0, 0] for name in TRACKERS}  # lost told, zero frames, held kept, good frames
for folder in sequences:
    with open(os.path.join(folder, "groundtruth.txt")) as f:
        truth = [bounds(line) for line in f if line.strip()]
    files = sorted(glob.glob(os.path.join(folder, "*.jpg")))
    if args.frames:
        files, truth = files[: args.frames], truth[: args.frames]
    frames = [cv2.imread(p, cv2.IMREAD_COLOR | cv2.IMREAD_IGNORE_ORIENTATION) for p in files]
    for name, create in TRACKERS.items():
        tracker = create()
        first = truth[0]
        if name in ("CSRT", "KCF"):
            tracker.init(frames[0], tuple(int(round(v)) for v in first))
        else:
            tracker.init(frames[0], tuple(first))
        c = counts[name]
        for frame, gt in zip(frames[1:], truth[1:]):
            ok, box = tracker.update(frame)
            o = overlap(box, gt) if gt[2] > 0 and gt[3] > 0 else None
            if o is None:
                continue
            if o == 0:
                c[1] += 1
                c[0] += not ok
            elif o > 0.5:
                c[3] += 1
                c[2] += bool(ok)
    print(os.path.basename(folder), "done", file=sys.stderr)

print("| tracker | ok False on frames of overlap 0 | ok True on frames above 0.5 |")
print("|---|---:|---:|")
for name, (told, zero, kept, good) in counts.items():
    share = lambda a, b: "%5.1f %% of %d" % (100.0 * a / b, b) if b else "-"
    print("| %s | %s | %s |" % (name, share(told, zero), share(kept, good)))
