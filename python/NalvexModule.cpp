// The Python module `nalvex`: TrackerFenwix, TrackerNalvexHybrid and
// TrackerNalvex for numpy frames as cv2 gives them, used as cv2's trackers are:
//   t = nalvex.TrackerNalvexHybrid.create(); t.init(frame, (x, y, w, h))
//   ok, (x, y, w, h) = t.update(frame)
// Input is checked here and refused with a Python exception; tracking runs
// with the GIL released.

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
    if (!py::isinstance<py::array>(object))
        throw py::type_error("the frame must be a numpy array, not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))));
    py::array array = py::reinterpret_borrow<py::array>(object);
    if (array.dtype().kind() != 'u' || array.itemsize() != 1)
        throw py::type_error("the frame must have dtype uint8, not " +
                             std::string(py::str(array.dtype())));
    const py::ssize_t ndim = array.ndim();
    if (ndim != 2 && ndim != 3)
        throw py::value_error("the frame must have 2 dimensions (grey) or 3 (colour), not " +
                              std::to_string(ndim));
    const py::ssize_t channels = ndim == 3 ? array.shape(2) : 1;
    if (channels != 1 && channels != 3)
        throw py::value_error("the frame must have 1 or 3 channels, not " +
                              std::to_string(channels));
    if (array.shape(0) == 0 || array.shape(1) == 0)
        throw py::value_error("the frame is empty");
    const py::ssize_t rows = array.shape(0), cols = array.shape(1);
    const bool packedRows = array.strides(1) == channels && (ndim == 2 || array.strides(2) == 1) &&
                            array.strides(0) >= cols * channels;
    keep = packedRows ? array : py::array_t<uint8_t, py::array::c_style>::ensure(array);
    if (!keep) throw py::error_already_set();
    return cv::Mat(int(rows), int(cols), CV_8UC(int(channels)), const_cast<void*>(keep.data()),
                   size_t(keep.strides(0)));
}

// (x, y, w, h) of numbers; fractions are rounded to whole pixels.
cv::Rect boxFromSequence(const py::handle& object) {
    if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object))
        throw py::type_error("the box must be a sequence (x, y, w, h)");
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(object);
    if (sequence.size() != 4)
        throw py::value_error("the box must have 4 numbers (x, y, w, h), not " +
                              std::to_string(sequence.size()));
    int v[4];
    for (size_t i = 0; i < 4; ++i) {
        const py::object item = sequence[i];
        if (!PyNumber_Check(item.ptr()) || py::isinstance<py::str>(item))
            throw py::type_error("the box must hold numbers, not " +
                                 std::string(py::repr(object)));
        const double d = py::float_(item);
        if (!std::isfinite(d) || std::abs(d) > 1e9)
            throw py::value_error("the box must hold finite pixel coordinates, not " +
                                  std::string(py::repr(object)));
        v[i] = int(std::lround(d));
    }
    return cv::Rect(v[0], v[1], v[2], v[3]);
}

// One tracker object; the mutex keeps two Python threads from driving it at once.
struct PyTracker {
    cv::Ptr<cv::Tracker> tracker;
    std::mutex busy;

    void init(const py::object& frame, const py::object& box) {
        py::array keep;
        const cv::Mat image = frameFromArray(frame, keep);
        const cv::Rect rect = boxFromSequence(box);
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> lock(busy);
        tracker->init(image, rect);
    }

    py::tuple update(const py::object& frame) {
        py::array keep;
        const cv::Mat image = frameFromArray(frame, keep);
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

template <class Kind>
void addTracker(py::module_& module, const char* name, const char* doc) {
    struct Tracker : PyTracker {};
    py::class_<Tracker>(module, name, doc)
        .def_static("create", [] {
            auto t = std::make_unique<Tracker>();
            t->tracker = Kind::create();
            return t;
        }, "A new tracker, not yet started on an object.")
        .def("init", &PyTracker::init, py::arg("frame"), py::arg("box"),
             "Starts tracking the box (x, y, w, h) on this frame (uint8, grey or BGR).")
        .def("update", &PyTracker::update, py::arg("frame"),
             "Tracks the next frame: (ok, (x, y, w, h)); ok is False when the box has no "
             "part inside the frame.");
}

}  // namespace

PYBIND11_MODULE(nalvex, module) {
    module.doc() = "Our trackers with cv2's tracker interface: create(), init(frame, box), "
                   "update(frame) -> (ok, box).";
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
    addTracker<TrackerFenwix>(module, "TrackerFenwix",
                              "The displacement-flow tracker, as the fenwix program runs it.");
    addTracker<TrackerNalvexHybrid>(
        module, "TrackerNalvexHybrid",
        "The keypoint tracker with the displacement-flow tracker as fallback, as the "
        "nalvex-hybrid program runs it.");
    addTracker<TrackerNalvex>(module, "TrackerNalvex",
                              "The keypoint tracker alone, as the nalvex program runs it.");
}
