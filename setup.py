"""Builds the extension module nalvex with CMake, for the interpreter that
runs this file, and hands it to setuptools to install.

Only the module's target is configured and built (NALVEX_MODULE_ONLY), in
build/pip/<interpreter>/ of the checkout (NALVEX_PIP_BUILD_DIR instead of
build/pip), which later installs for the same interpreter (a virtual
environment's included) reuse.
CMAKE_BUILD_PARALLEL_LEVEL sets the parallel jobs (default: all processors).
"""

import hashlib
import os
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))
WORK = os.environ.get("NALVEX_PIP_BUILD_DIR") or os.path.join(SOURCE, "build", "pip")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # The interpreter a virtual environment runs, whose headers the module needs.
        python = os.path.realpath(sys.executable)
        tag = hashlib.sha1(python.encode()).hexdigest()[:8]
        tree = os.path.join(WORK, (sysconfig.get_config_var("SOABI") or "python") + "-" + tag)
        subprocess.run(["cmake", "-S", SOURCE, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
                        "-DNALVEX_MODULE_ONLY=ON", "-DPython3_EXECUTABLE=" + python,
                        "-DPython3_FIND_STRATEGY=LOCATION"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", tree, "--target", "nalvex_python", "-j", jobs],
                       check=True)
        built = os.path.join(tree, "python", os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        self.copy_file(built, target)


setup(
    packages=[],
    py_modules=[],
    ext_modules=[Extension("nalvex", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join(WORK, "setuptools")},
             "egg_info": {"egg_base": WORK}},
)
