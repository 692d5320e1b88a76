"""pip's build of the Python package vorn (python/vorn).

CMake builds the extension vorn._vorn with the library and installs the
package's compiled files, the library beside them, into a staging folder;
setuptools packs those with the package's Python files. The CMake build
folder is VORN_PIP_BUILD_DIR when set (kept between builds), else one of
setuptools' temporary folders.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def library_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(VornSWProcessAlgo VERSION ([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.environ.get("VORN_PIP_BUILD_DIR") or os.path.join(
            os.path.abspath(self.build_temp), "cmake")
        stage = os.path.join(os.path.abspath(self.build_temp), "stage")
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DVORN_BUILD_GSTREAMER=OFF",
                        "-DVORN_PYTHON_BUNDLE_LIBRARIES=ON", "-DVORN_PYTHON_INSTALL_DIR=python",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "vorn_python", "-j",
                        str(min(os.cpu_count() or 2, 8))], check=True)
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run(["cmake", "--install", build, "--component", "python", "--prefix", stage],
                       check=True)
        staged = os.path.join(stage, "python", "vorn")
        if not os.path.isdir(staged):
            sys.exit("CMake did not build the Python package: see its 'Python package:' line")
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        os.makedirs(target, exist_ok=True)
        # The extension and the libraries it loads by their SONAMEs
        # (libvornswprocessalgo.so.1); the development link is not needed.
        for name in os.listdir(staged):
            path = os.path.join(staged, name)
            if re.search(r"\.so(\.[0-9]+)*$", name) and not (
                    os.path.islink(path) and name.endswith(".so")):
                shutil.copy2(path, target)


setup(
    version=library_version(),
    packages=["vorn"],
    package_dir={"vorn": "python/vorn"},
    package_data={"vorn": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("vorn._vorn", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # setuptools' own folders go under build/, beside the CMake build.
    options={"build": {"build_base": os.path.join("build", "pip")},
             "egg_info": {"egg_base": os.path.join("build", "pip")}},
)
