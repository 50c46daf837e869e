"""Builds the qelt package's extension with the project's own CMake build.

``pip install --no-build-isolation ./python`` runs this: it configures the project (the
directory above this one) with QELT_BUILD_PYTHON=ON, builds the staged package (the extension
module, libqelt.so and the host stand-in side by side) and copies it into the wheel. The CMake
build directory is kept under build/ here, so a second install rebuilds only what changed.
Environment: QELT_BUILD_JOBS (parallel jobs, default 4), QELT_CMAKE_ARGS (extra arguments).
"""
import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
PROJECT = HERE.parent


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        if not (PROJECT / "CMakeLists.txt").is_file() or not (PROJECT / "tools" / "qelt").is_dir():
            raise RuntimeError(f"the qelt package is built from the project's source tree; {PROJECT} is not one")
        if shutil.which("cmake") is None:
            raise RuntimeError("cmake is needed to build the qelt package (Debian: cmake; see scripts/debian-packages.txt)")
        build_dir = HERE / "build" / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        jobs = os.environ.get("QELT_BUILD_JOBS", "4")
        configure = [
            "cmake", "-S", str(PROJECT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            "-DQELT_BUILD_PYTHON=ON", "-DQELT_BUILD_TOOLS=ON",
            "-DQELT_BUILD_TESTS=OFF", "-DQELT_BUILD_BENCH=OFF",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ] + shlex.split(os.environ.get("QELT_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "qelt_python_stage", "-j", jobs], check=True)

        stage = build_dir / "python" / "stage" / "qelt"
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = next(stage.glob("_core*.so"), None)
        if built is None:
            raise RuntimeError(f"the build made no extension module in {stage}")
        shutil.copy2(built, target)
        # beside the extension: the stand-in, the library and the plot script
        for name in ("libqelt_simhost.so.0", "libqelt.so.0", "plot_results.py"):
            shutil.copy2(stage / name, target.parent / name)


setup(ext_modules=[CMakeExtension("qelt._core")], cmdclass={"build_ext": CMakeBuild})
