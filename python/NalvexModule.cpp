// The Python module `nalvex`: TrackerFenwix, TrackerNalvexHybrid and
// TrackerNalvex for numpy frames as cv2 gives them, used as cv2's trackers are:
//   t = nalvex.TrackerNalvexHybrid_create(); t.init(image, (x, y, w, h))
//   ok, (x, y, w, h) = t.update(image)
// (ok False: the object is lost), plus the process-wide console switch.
// Input is checked here and refused with a Python exception; tracking runs
// with the GIL released.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "NalvexTrackers.h"

namespace py = pybind11;

namespace {

// A header on the array's pixels when the pixels of each row are packed (a
// C-contiguous array or a crop of one), else on a C-contiguous copy (every
// other column, a transposed or flipped view). `keep` holds the array the
// header points into.
cv::Mat frameFromArray(const py::handle& object, py::array& keep) {
    // Taking dtype and strides from something like a nested list would need a conversion first, so
    // only real numpy arrays pass, and the error names the type that came instead.
    if (!py::isinstance<py::array>(object))
        throw py::type_error("the frame must be a numpy array, not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))));
    py::array array = py::reinterpret_borrow<py::array>(object);
    // Kind 'u' with one byte per item is uint8 alone: bool has kind 'b', int8 has kind 'i', and
    // uint16 fails on the item size. Nothing is converted, so a float frame in 0..1 is refused
    // instead of being cut to zeros.
    if (array.dtype().kind() != 'u' || array.itemsize() != 1)
        throw py::type_error("the frame must have dtype uint8, not " +
                             std::string(py::str(array.dtype())));
    const py::ssize_t ndim = array.ndim();
    if (ndim != 2 && ndim != 3)
        throw py::value_error("the frame must have 2 dimensions (grey) or 3 (colour), not " +
                              std::to_string(ndim));
    // A rows x cols x 1 array counts as grey just like a two-dimensional one. Four channels (BGRA)
    // are refused, as the trackers' own image check takes 1 or 3.
    const py::ssize_t channels = ndim == 3 ? array.shape(2) : 1;
    if (channels != 1 && channels != 3)
        throw py::value_error("the frame must have 1 or 3 channels, not " +
                              std::to_string(channels));
    if (array.shape(0) == 0 || array.shape(1) == 0)
        throw py::value_error("the frame is empty");
    const py::ssize_t rows = array.shape(0), cols = array.shape(1);
    // Neighbouring pixels must be `channels` bytes apart and rows must not overlap or run
    // backwards. A 100-column crop of a 640-wide BGR frame has strides (1920, 3, 1): 3 matches and
    // 1920 >= 300, so it is used in place. Every other column gives strides(1) = 6, and an
    // upside-down view a negative strides(0), so both are copied.
    const bool packedRows = array.strides(1) == channels && (ndim == 2 || array.strides(2) == 1) &&
                            array.strides(0) >= cols * channels;
    keep = packedRows ? array : py::array_t<uint8_t, py::array::c_style>::ensure(array);
    if (!keep) throw py::error_already_set();
    // The header owns no pixels, so it is valid only while the caller's `keep` lives. The row
    // stride is passed on because a crop's rows are further apart than their own width. cv::Mat
    // takes a non-const pointer, hence the cast; the driver copies the frame before tracking, so
    // drawing does not reach the caller's array.
    return cv::Mat(int(rows), int(cols), CV_8UC(int(channels)), const_cast<void*>(keep.data()),
                   size_t(keep.strides(0)));
}

// (x, y, w, h) of numbers: whole pixels when all four are integers (Python
// or numpy), else fractional pixels. A polygon's 8 numbers (a rotated
// ground-truth line) stand for their bounding box, as the TraX host is sent it.
struct Box {
    // Chooses the start in PyTracker::init: true leads to init with a cv::Rect, false to
    // initFractional.
    bool whole;
    cv::Rect2d value;
};

Box boxFromSequence(const py::handle& object) {
    if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object))
        throw py::type_error("the box must be a sequence (x, y, w, h)");
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(object);
    const size_t count = sequence.size();
    if (count != 4 && count != 8)
        throw py::value_error("the box must have 4 numbers (x, y, w, h) or a polygon's 8 (x1, y1, ... x4, y4), not " +
                              std::to_string(count));
    double v[8];
    bool whole = true;
    for (size_t i = 0; i < count; ++i) {
        const py::object item = sequence[i];
        if (!PyNumber_Check(item.ptr()) || py::isinstance<py::str>(item))
            throw py::type_error("the box must hold numbers, not " +
                                 std::string(py::repr(object)));
        whole = whole && PyIndex_Check(item.ptr());
        v[i] = py::float_(item);
        if (!std::isfinite(v[i]) || std::abs(v[i]) > 1e7)
            throw py::value_error("the box must hold finite pixel coordinates, not " +
                                  std::string(py::repr(object)));
    }
    if (count == 4) return {whole, cv::Rect2d(v[0], v[1], v[2], v[3])};
    double x0 = v[0], x1 = v[0], y0 = v[1], y1 = v[1];
    for (size_t i = 2; i < 8; i += 2) {
        x0 = std::min(x0, v[i]), x1 = std::max(x1, v[i]);
        y0 = std::min(y0, v[i + 1]), y1 = std::max(y1, v[i + 1]);
    }
    return {false, cv::Rect2d(x0, y0, x1 - x0, y1 - y0)};
}

// One tracker object; the mutex keeps two Python threads from driving it at once.
struct PyTracker {
    cv::Ptr<NalvexTracker> tracker;
    std::mutex busy;
    cv::Size started;  // the frame size init was given; empty before init

    void init(const py::object& frame, const py::object& box) {
        py::array keep;
        const cv::Mat image = frameFromArray(frame, keep);
        const Box start = boxFromSequence(box);
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> lock(busy);
        if (start.whole)
            tracker->init(image, cv::Rect(start.value));
        else
            tracker->initFractional(image, start.value);
        started = image.size();
    }

    py::tuple update(const py::object& frame) {
        py::array keep;
        const cv::Mat image = frameFromArray(frame, keep);
        // The trackers keep positions in pixels of the first frame: another size is no next frame.
        if (!started.empty() && image.size() != started)
            throw py::value_error("update: the frame is " + std::to_string(image.cols) + "x" +
                                  std::to_string(image.rows) + ", the tracker started on a " +
                                  std::to_string(started.width) + "x" + std::to_string(started.height) +
                                  " frame; init again for frames of another size");
        cv::Rect box;
        bool ok;
        {
            py::gil_scoped_release released;
            std::lock_guard<std::mutex> lock(busy);
            ok = tracker->update(image, box);
        }
        return py::make_tuple(ok, py::make_tuple(box.x, box.y, box.width, box.height));
    }
};

const char* const kInitDoc =
    "init(image, boundingBox): starts tracking the object in boundingBox (x, y, w, h, or a "
    "polygon's 8 numbers for its bounding box) on this frame "
    "(numpy uint8, grey or BGR). The tracker learns the object here and answers no box "
    "for this frame; call update on each following frame. A box of integers is taken "
    "as offline-run takes a ground-truth box; a box with floats (such as the bounding "
    "box of a rotated polygon) as the TraX host takes its initial region: rounded to "
    "whole pixels half away from zero, its corners kept as floats. A second init "
    "starts over.";

template <class Kind>
void addTracker(py::module_& module, const char* name, const char* doc, const char* updateDoc) {
    struct Tracker : PyTracker {};
    const auto make = [] {
        auto t = std::make_unique<Tracker>();
        t->tracker = Kind::create();
        return t;
    };
    py::class_<Tracker>(module, name, doc)
        .def(py::init(make), "The same as create(): a new tracker, not yet started on an object.")
        .def_static("create", make, "A new tracker, not yet started on an object.")
        .def("init", &PyTracker::init, py::arg("image"), py::arg("boundingBox"), kInitDoc)
        .def("update", &PyTracker::update, py::arg("image"), updateDoc);
    // cv2's module-level constructor: TrackerFenwix_create() and so on.
    module.def((std::string(name) + "_create").c_str(), make, "A new tracker, not yet started on an object.");
}

}  // namespace

PYBIND11_MODULE(nalvex, module) {
    module.doc() =
        "Our trackers with cv2's tracker interface: TrackerNalvexHybrid_create() (or "
        "TrackerNalvexHybrid.create()), init(image, boundingBox) on the first frame, then "
        "update(image) -> (ok, (x, y, w, h)) on each following one; ok is False "
        "when the object is lost. set_verbose(False) silences their console lines.";
    module.attr("__version__") = NALVEX_VERSION;
    module.def("set_verbose", &nalvex::setVerbose, py::arg("on"),
               "Turns the trackers' console lines (standard output) on or off. The switch is "
               "process-wide: it holds for every tracker and thread, and for C++ code in the "
               "same process. On at start, as the programs print.");
    module.def("verbose", &nalvex::verbose, "Whether the trackers' console lines are on.");
    // Refused input (a box off the image, update before init) comes as a cv::Exception.
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) std::rethrow_exception(pending);
        } catch (const cv::Exception& error) {
            const std::string message = error.err.empty() ? error.what() : error.err;
            if (error.code == cv::Error::StsBadArg)
                PyErr_SetString(PyExc_ValueError, message.c_str());
            else
                PyErr_SetString(PyExc_RuntimeError, message.c_str());
        }
    });
    addTracker<TrackerFenwix>(
        module, "TrackerFenwix", "The displacement-flow tracker, as the fenwix program runs it.",
        "update(image) -> (ok, (x, y, w, h)): tracks the next frame. ok is False when fewer "
        "than 15 % of the tracker's cells are inliers (a weak sign: it often follows the "
        "background with full support), or the box has no part inside the frame.");
    const char* const keypointUpdate =
        "update(image) -> (ok, (x, y, w, h)): tracks the next frame. ok is False when the "
        "object is lost: the keypoint tracker did not find it on this frame (the box is then "
        "the last one found), or the box has no part inside the frame.";
    addTracker<TrackerNalvexHybrid>(
        module, "TrackerNalvexHybrid",
        "The keypoint tracker with the displacement-flow tracker as fallback, as the "
        "nalvex-hybrid program runs it. While it reports the fallback's box, ok is False "
        "as TrackerFenwix's is.",
        keypointUpdate);
    addTracker<TrackerNalvex>(module, "TrackerNalvex",
                              "The keypoint tracker alone, as the nalvex program runs it.",
                              keypointUpdate);
}
