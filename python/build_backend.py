"""The build backend of the Python module nalvex (PEP 517), in the checkout
itself so that `pip install .` needs nothing from the network: no setuptools,
no wheel, only CMake, a compiler and the libraries scripts/install-deps names.

The module is configured and built with CMake (NALVEX_MODULE_ONLY, its target
only) for the interpreter that runs this file, in build/pip/<interpreter>/ of
the checkout (NALVEX_PIP_BUILD_DIR instead of build/pip), which later installs
for the same interpreter reuse; CMAKE_BUILD_PARALLEL_LEVEL sets the parallel
jobs (default: all processors). The wheel is written here: the module and its
metadata, whose numpy requirement follows the pybind11 the module was built
with (numpy < 2 before pybind11 2.12, which first supports numpy 2).
"""

import base64
import hashlib
import os
import re
import subprocess
import sys
import sysconfig
import tarfile
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.environ.get("NALVEX_PIP_BUILD_DIR") or os.path.join(SOURCE, "build", "pip")
NAME = "nalvex"


def _version():
    with open(os.path.join(SOURCE, "pyproject.toml"), encoding="utf-8") as f:
        return re.search(r'^version\s*=\s*"([^"]+)"', f.read(), re.M).group(1)


def _tree():
    # The interpreter a virtual environment runs, whose headers the module needs.
    python = os.path.realpath(sys.executable)
    tag = hashlib.sha1(python.encode()).hexdigest()[:8]
    return python, os.path.join(WORK, (sysconfig.get_config_var("SOABI") or "python") + "-" + tag)


def _build_module():
    """Builds the module; returns its path and the pybind11 version it used."""
    python, tree = _tree()
    subprocess.run(["cmake", "-S", SOURCE, "-B", tree, "-DCMAKE_BUILD_TYPE=Release", "-DNALVEX_MODULE_ONLY=ON",
                    "-DPython3_EXECUTABLE=" + python, "-DPython3_FIND_STRATEGY=LOCATION"],
                   check=True, stdout=sys.stderr)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    subprocess.run(["cmake", "--build", tree, "--target", "nalvex_python", "-j", jobs],
                   check=True, stdout=sys.stderr)
    module = os.path.join(tree, "python", NAME + (sysconfig.get_config_var("EXT_SUFFIX") or ".so"))
    with open(os.path.join(tree, "python", "pybind11-version.txt"), encoding="utf-8") as f:
        pybind11 = f.read().strip()
    return module, pybind11


def _numpy_requirement(pybind11):
    parts = [int(p) for p in re.findall(r"\d+", pybind11)[:2]] + [0, 0]
    return "numpy<2" if tuple(parts[:2]) < (2, 12) else "numpy"


def _tag():
    interpreter = "cp%d%d" % sys.version_info[:2]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return "%s-%s-%s" % (interpreter, interpreter, platform)


def _metadata(requirement):
    return ("Metadata-Version: 2.1\nName: %s\nVersion: %s\n"
            "Summary: Single-object visual trackers with cv2's tracker interface\n"
            "Requires-Python: >=3.8\nRequires-Dist: %s\n" % (NAME, _version(), requirement))


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (path, digest, len(data))


# The hooks pip calls.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    module, pybind11 = _build_module()
    info = "%s-%s.dist-info" % (NAME, _version())
    tag = _tag()
    files = [
        (os.path.basename(module), open(module, "rb").read()),
        (info + "/METADATA", _metadata(_numpy_requirement(pybind11)).encode()),
        (info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: nalvex build_backend\nRoot-Is-Purelib: false\n"
                           "Tag: %s\n" % tag).encode()),
    ]
    name = "%s-%s-%s.whl" % (NAME, _version(), tag)
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        record = ""
        for path, data in files:
            wheel.writestr(path, data)
            record += _record_line(path, data)
        wheel.writestr(info + "/RECORD", record + info + "/RECORD,,\n")
    return name


def build_sdist(sdist_directory, config_settings=None):
    """The checkout's sources, without builds and version control."""
    base = "%s-%s" % (NAME, _version())
    name = base + ".tar.gz"
    skipped = {"build", "out", ".git"}

    def keep(info):
        top = info.name.split("/")[1] if "/" in info.name else ""
        return None if top in skipped else info

    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as tar:
        tar.add(SOURCE, arcname=base, filter=keep)
    return name
