"""The Python module nalvex: offline-run's boxes on shared sequences, frames as
cv2 gives them, refused input, and trackers that share no state.

Environment: NALVEX_REFERENCE_DIR (folders made by offline_reference.sh) and
NALVEX_SHARED_DATA (the shared sequences; tests that need one skip without it).
"""

import os
import sys
import tempfile
import threading
import unittest

import cv2
import numpy as np

import nalvex

KINDS = {
    "fenwix": nalvex.TrackerFenwix,
    "nalvex-hybrid": nalvex.TrackerNalvexHybrid,
    "nalvex": nalvex.TrackerNalvex,
}


def load_sequence(name, frames=None):
    """Grey frames (as offline-run reads them) and the first ground-truth box."""
    if not os.path.isdir(os.path.join(os.environ["NALVEX_SHARED_DATA"], name)):
        raise unittest.SkipTest(name + " is not in the shared data")
    folder = os.path.join(os.environ["NALVEX_REFERENCE_DIR"], name)
    with open(os.path.join(folder, "groundtruth.txt")) as gt:
        corners = np.array(gt.readline().split(","), np.float32).reshape(4, 2)
    images = []
    while frames is None or len(images) < frames:
        name = os.path.join(folder, "%08d.jpg" % (len(images) + 1))
        if not os.path.exists(name):
            break
        images.append(cv2.imread(name, cv2.IMREAD_GRAYSCALE))
    return folder, images, cv2.boundingRect(corners)


def track_all(tracker, images, box):
    tracker.init(images[0], box)
    return [tracker.update(image) for image in images[1:]]


class OfflineRunBoxes(unittest.TestCase):
    # init answers no box; offline-run's first line is the tracker's answer on
    # the frame it starts on, so updates are compared with lines 2 on.
    def test_every_kind_on_deer_and_coke(self):
        for name in ("deer", "coke"):
            folder, images, box = load_sequence(name)
            for kind, cls in KINDS.items():
                with open(os.path.join(folder, "offline-%s.txt" % kind)) as f:
                    expected = [line.strip() for line in f][1:]
                results = track_all(cls.create(), images, box)
                self.assertEqual(len(results), len(expected), (name, kind))
                for frame, ((ok, got), want) in enumerate(zip(results, expected), 2):
                    where = (name, kind, frame)
                    if want.startswith("NaN"):
                        self.assertLessEqual(got[2] * got[3], 4, where)
                    else:
                        self.assertEqual(",".join(map(str, got)), want, where)
                    x, y, w, h = got
                    height, width = images[frame - 1].shape[:2]
                    inside = w > 0 and h > 0 and x < width and y < height and x + w > 0 and y + h > 0
                    self.assertTrue(inside or not ok, where)


class Frames(unittest.TestCase):
    def test_views_and_copies_give_the_same_boxes(self):
        _, images, box = load_sequence("coke", 12)
        colour = [cv2.cvtColor(i, cv2.COLOR_GRAY2BGR) for i in images]
        wide = [np.ascontiguousarray(np.dstack([c, c])) for c in colour]
        views = {
            "every other column of a wider array": [np.repeat(c, 2, axis=1)[:, ::2] for c in colour],
            "channels of a 6-channel array": [w[:, :, :3] for w in wide],
            "Fortran order": [np.asfortranarray(c) for c in colour],
            "rows of a taller array": [np.repeat(i, 2, axis=0)[::2] for i in images],
            "a crop of a larger array": [np.pad(c, ((3, 5), (7, 2), (0, 0)))[3:-5, 7:-2]
                                         for c in colour],
            "an upside-down view of a flipped copy": [
                np.ascontiguousarray(c[::-1])[::-1] for c in colour],
            "an RGB view of an RGB copy": [
                np.ascontiguousarray(c[:, :, ::-1])[:, :, ::-1] for c in colour],
        }
        for what, frames in views.items():
            self.assertFalse(frames[0].flags["C_CONTIGUOUS"], what)
        # A grey frame and its three equal channels are the same frame to a tracker.
        variants = dict(views, grey=images, colour=colour)
        for kind, cls in KINDS.items():
            reference = track_all(cls.create(), images, box)
            for what, frames in variants.items():
                self.assertEqual(track_all(cls.create(), frames, box), reference, (kind, what))

    def test_frames_are_left_untouched(self):
        _, images, box = load_sequence("coke", 6)
        frames = [cv2.cvtColor(i, cv2.COLOR_GRAY2BGR) for i in images]
        copies = [f.copy() for f in frames]
        for cls in KINDS.values():
            track_all(cls.create(), frames, box)
        for frame, copy in zip(frames, copies):
            self.assertTrue(np.array_equal(frame, copy))


class BadInput(unittest.TestCase):
    good = np.random.default_rng(5).integers(0, 256, (240, 320, 3), dtype=np.uint8)
    box = (100, 80, 60, 50)

    def test_refused_with_a_clear_exception(self):
        g = self.good
        cases = [
            # (what, frame, box, exception, words in the message)
            ("float frame", g.astype(np.float32), self.box, TypeError, "dtype uint8"),
            ("16-bit frame", g.astype(np.uint16), self.box, TypeError, "dtype uint8"),
            ("a list", g.tolist(), self.box, TypeError, "numpy array"),
            ("one dimension", g.ravel(), self.box, ValueError, "2 dimensions"),
            ("four dimensions", g[None], self.box, ValueError, "2 dimensions"),
            ("two channels", g[:, :, :2], self.box, ValueError, "1 or 3 channels"),
            ("four channels", np.dstack([g, g[:, :, :1]]), self.box, ValueError, "1 or 3 channels"),
            ("empty frame", g[:0], self.box, ValueError, "empty"),
            ("box of 3", g, (1, 2, 3), ValueError, "4 numbers"),
            ("box of 5", g, (1, 2, 3, 4, 5), ValueError, "4 numbers"),
            ("box not a sequence", g, 7, TypeError, "sequence"),
            ("box a string", g, "1234", TypeError, "sequence"),
            ("box of text", g, (1, 2, "a", 4), TypeError, "numbers"),
            ("NaN in the box", g, (1, 2, float("nan"), 4), ValueError, "finite"),
            ("infinity in the box", g, (float("inf"), 2, 3, 4), ValueError, "finite"),
            ("zero width", g, (100, 80, 0, 50), ValueError, "positive width and height"),
            ("width rounding to 0", g, (100.2, 80.0, 0.4, 50.0), ValueError, "positive width"),
            ("coordinate too far", g, (2e7, 80.0, 60.0, 50.0), ValueError, "finite"),
            ("box off the frame", g, (400, 80, 60, 50), ValueError, "overlap the 320x240"),
        ]
        for kind, cls in KINDS.items():
            for what, frame, box, error, words in cases:
                tracker = cls.create()
                with self.assertRaisesRegex(error, words, msg=(kind, what)):
                    tracker.init(frame, box)
                with self.assertRaisesRegex(RuntimeError, "before init", msg=(kind, what)):
                    tracker.update(g)

    def test_update_checks_its_frame(self):
        for kind, cls in KINDS.items():
            tracker = cls.create()
            with self.assertRaisesRegex(RuntimeError, "before init", msg=kind):
                tracker.update(self.good)
            tracker.init(self.good, self.box)
            for frame, error in [(self.good.astype(np.float64), TypeError),
                                 (self.good[:, :0], ValueError), (None, TypeError)]:
                with self.assertRaises(error, msg=kind):
                    tracker.update(frame)
            ok, box = tracker.update(self.good)
            self.assertTrue(ok, kind)
            self.assertEqual(len(box), 4, kind)

    def test_fractional_box_is_rounded(self):
        a, b = nalvex.TrackerNalvex.create(), nalvex.TrackerNalvex.create()
        a.init(self.good, (100.4, 79.6, 60.2, 50))
        b.init(self.good, [100, 80, 60, 50])
        self.assertEqual(a.update(self.good), b.update(self.good))


class AsCv2(unittest.TestCase):
    """Written as cv2's trackers are: module-level constructors, cv2's keyword
    names, a version, and a polygon's 8 numbers for its box."""
    good = np.random.default_rng(7).integers(0, 256, (240, 320, 3), dtype=np.uint8)

    def test_constructors_keywords_and_version(self):
        for kind, cls in KINDS.items():
            tracker = getattr(nalvex, cls.__name__ + "_create")()
            self.assertIsInstance(tracker, cls, kind)
            tracker.init(image=self.good, boundingBox=(100, 80, 60, 50))
            ok, box = tracker.update(image=self.good)
            self.assertEqual(len(box), 4, kind)
        pyproject = os.path.join(os.path.dirname(__file__), "..", "..", "pyproject.toml")
        with open(pyproject) as f:
            declared = [line.split("=")[1].strip().strip('"') for line in f if line.startswith("version")]
        self.assertEqual(nalvex.__version__, declared[0])

    def test_a_polygon_stands_for_its_bounding_box(self):
        rotated = (110.5, 80.0, 160.0, 95.25, 150.0, 130.0, 100.0, 114.5)
        for kind, cls in KINDS.items():
            a, b = cls.create(), cls.create()
            a.init(self.good, rotated)
            b.init(self.good, (100.0, 80.0, 60.0, 50.0))
            self.assertEqual(a.update(self.good), b.update(self.good), kind)

    def test_a_frame_of_another_size_is_refused(self):
        for kind, cls in KINDS.items():
            tracker = cls.create()
            tracker.init(self.good, (100, 80, 60, 50))
            with self.assertRaisesRegex(ValueError, "started on a 320x240 frame", msg=kind):
                tracker.update(self.good[:200])
            ok, box = tracker.update(self.good)
            self.assertEqual(len(box), 4, kind)


class ProgramBoxes(unittest.TestCase):
    def test_float_box_gives_the_programs_boxes(self):
        # trax-run's programs start on frame 2 with frame 1's rotated polygon.
        if not os.path.isdir(os.path.join(os.environ["NALVEX_SHARED_DATA"], "bag")):
            raise unittest.SkipTest("bag is not in the shared data")
        folder = os.path.join(os.environ["NALVEX_REFERENCE_DIR"], "bag")
        with open(os.path.join(folder, "groundtruth.txt")) as gt:
            v = [float(n) for n in gt.readline().split(",")]
        xs, ys = v[0::2], v[1::2]
        box = (min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys))
        names = sorted(n for n in os.listdir(folder) if n.endswith(".jpg"))
        frames = [cv2.imread(os.path.join(folder, n), cv2.IMREAD_COLOR | cv2.IMREAD_IGNORE_ORIENTATION)
                  for n in names]
        nalvex.set_verbose(False)
        try:
            for kind, cls in KINDS.items():
                with open(os.path.join(folder, "trax-%s.txt" % kind)) as f:
                    want = [tuple(int(float(n)) for n in line.split(",")) for line in f][1:]
                tracker = cls()
                tracker.init(frames[1], box)
                got = [tracker.update(frame)[1] for frame in frames[2:]]
                self.assertEqual(got, want[1:], kind)
        finally:
            nalvex.set_verbose(True)


class Console(unittest.TestCase):
    def test_set_verbose_silences_standard_output(self):
        frame = BadInput.good
        with tempfile.TemporaryFile() as captured:
            saved = os.dup(1)
            try:
                for on in (False, True):
                    nalvex.set_verbose(on)
                    self.assertEqual(nalvex.verbose(), on)
                    sys.stdout.flush()
                    os.dup2(captured.fileno(), 1)
                    try:
                        for cls in KINDS.values():
                            cls.create().init(frame, BadInput.box)
                    finally:
                        os.dup2(saved, 1)
                    captured.seek(0)
                    printed = captured.read().decode()
                    captured.seek(0)
                    captured.truncate()
                    if on:
                        self.assertIn("Engine: ORB keypoints: ", printed)
                        self.assertIn("Detected ", printed)
                    else:
                        self.assertEqual(printed, "")
            finally:
                os.close(saved)
                nalvex.set_verbose(True)


class Independence(unittest.TestCase):
    def test_interleaved_track_as_alone(self):
        _, images, box = load_sequence("coke", 30)
        other = (box[0] - 20, box[1] - 20, box[2] + 40, box[3] + 40)
        plan = [(cls, box) for cls in KINDS.values()] + [(nalvex.TrackerNalvexHybrid, other)]
        alone = [track_all(cls.create(), images, b) for cls, b in plan]
        trackers = [cls.create() for cls, _ in plan]
        for tracker, (_, b) in zip(trackers, plan):
            tracker.init(images[0], b)
        for i, image in enumerate(images[1:]):
            for t, tracker in enumerate(trackers):
                self.assertEqual(tracker.update(image), alone[t][i], (t, i + 2))

    def test_threads_track_as_alone(self):
        _, images, box = load_sequence("coke", 30)
        alone = {kind: track_all(cls.create(), images, box) for kind, cls in KINDS.items()}
        results = {}

        def run(kind):
            results[kind] = track_all(KINDS[kind].create(), images, box)

        threads = [threading.Thread(target=run, args=(kind,)) for kind in KINDS]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(results, alone)


if __name__ == "__main__":
    unittest.main()
