"""The package as users get it: installed by cmake --install into a prefix,
and by pip from a clone into a fresh virtualenv (offline, Debian's
setuptools, numpy from the system); its version, docstrings and stubs."""

import ast
import os
import subprocess
import sys

import pytest

import vorn

SOURCE = os.environ.get("VORN_SOURCE_DIR", "")
BUILD = os.environ.get("VORN_BUILD_DIR", "")

# Run in a fresh interpreter: where vorn and the library came from, and one call.
PROBE = """
import numpy, vorn
r = vorn.gtm(numpy.full((4, 4), 50, numpy.uint8))
# A mapped file's path is the rest of its line, spaces and all.
library = [line.split(maxsplit=5)[5].rstrip("\\n") for line in open("/proc/self/maps")
           if "libvornswprocessalgo" in line]
print(vorn.__file__, library[0], vorn.__version__, int(r.output[0, 0]), sep="\\n")
"""


def probe(python, env):
    run = subprocess.run([python, "-c", PROBE], capture_output=True, text=True, env=env,
                         cwd="/")
    assert run.returncode == 0, run.stderr
    module, library, version, pixel = run.stdout.splitlines()
    return module, library, version, int(pixel)


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(extra)
    return env


def test_the_installed_package_imports_from_the_prefix():
    prefix = os.environ["VORN_INSTALLED_PREFIX"]
    site = os.path.join(prefix, os.environ["VORN_PYTHON_INSTALL_DIR"])
    if not os.path.isdir(os.path.join(site, "vorn")):
        pytest.skip("install.tree has not installed this build into " + prefix)
    module, library, version, pixel = probe(sys.executable, clean_env(PYTHONPATH=site))
    assert module.startswith(os.path.join(site, "vorn") + os.sep)
    assert library.startswith(prefix + os.sep)
    assert (version, pixel) == (os.environ["VORN_VERSION"], 108)
    assert os.path.isfile(os.path.join(site, "vorn", "__init__.pyi"))


def test_pip_install_into_a_fresh_virtualenv(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    python = str(venv / "bin" / "python")
    # Kept between runs, so that only the first one builds everything.
    env = clean_env(VORN_PIP_BUILD_DIR=os.path.join(BUILD, "python", "pip-build"),
                    PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    run = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", SOURCE],
                         capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stdout[-3000:] + run.stderr[-3000:]
    module, library, version, pixel = probe(python, clean_env())
    assert module.startswith(str(venv) + os.sep) and library.startswith(str(venv) + os.sep)
    assert (version, pixel) == (os.environ["VORN_VERSION"], 108)


def test_version_is_the_librarys():
    assert vorn.__version__ == os.environ["VORN_VERSION"]


def test_stubs_name_everything_the_package_exports():
    with open(os.path.join(os.path.dirname(vorn.__file__), "__init__.pyi")) as f:
        tree = ast.parse(f.read())
    stubbed = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef,
                                                                     ast.ClassDef))}
    stubbed |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    assert set(vorn.__all__) <= stubbed


@pytest.mark.parametrize("name", ["gtm", "ltm", "tone_table", "read_frames", "read_image",
                                  "write_image", "ToneResult", "Frame", "InvalidArgumentError"])
def test_every_call_has_a_docstring(name):
    assert len((getattr(vorn, name).__doc__ or "").strip()) > 40
