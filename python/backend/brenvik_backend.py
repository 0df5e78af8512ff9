"""The build backend of the Python package brenvik (PEP 517).

CMake builds the native module with the exact build of the driver and the structure's helper
beside it (the folder build/python/brenvik of a CMake build), and this puts that folder into a
wheel. Only the standard library and the project's own build tools (cmake, a C++ compiler and
the Debian packages that CMakeLists.txt looks for) are used: nothing is downloaded.

The config setting build-dir (pip install --config-settings build-dir=DIR .) keeps the CMake
build in DIR, so that the next build is incremental; without it the build is in a temporary
folder. The build takes as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says, else one per
processor, and ccache when it is installed.
"""

import base64
import hashlib
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import time
import zipfile

try:
    import tomllib
except ModuleNotFoundError:  # before Python 3.11
    import tomli as tomllib

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _version():
    """The version of project() in the top CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(brenvik\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if found is None:
        raise RuntimeError("CMakeLists.txt names no project(brenvik VERSION ...)")
    return found.group(1)


def _project():
    with open(ROOT / "pyproject.toml", "rb") as f:
        return tomllib.load(f)["project"]


def _name_version():
    return f"{_project()['name']}-{_version()}"


def _metadata():
    """The core metadata (PKG-INFO, METADATA) from pyproject.toml and the version."""
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {_version()}",
             f"Summary: {project['description']}"]
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    lines += ["License-File: LICENSE", "Description-Content-Type: text/markdown", ""]
    return ("\n".join(lines) + "\n" + (ROOT / project["readme"]).read_text()).encode()


def _tag():
    """The wheel's tag: this interpreter's, with the module built for it."""
    if sys.implementation.name != "cpython":
        raise RuntimeError("the native module builds for CPython only")
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{interpreter}-{interpreter}-{platform}"


def _dist_info_files():
    """(name, bytes) of the wheel's .dist-info folder, without RECORD."""
    wheel = (f"Wheel-Version: 1.0\nGenerator: brenvik_backend\nRoot-Is-Purelib: false\n"
             f"Tag: {_tag()}\n")
    return [("METADATA", _metadata()), ("WHEEL", wheel.encode()),
            ("LICENSE", (ROOT / "LICENSE").read_bytes())]


def _timestamp():
    """The date of the archives' entries: SOURCE_DATE_EPOCH, else the earliest a zip holds."""
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    return max(epoch, 315532800)


def _build_package(build_dir):
    """Builds the package's folder with CMake in build_dir; returns its path."""
    configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                 "-DBUILD_TESTING=OFF", "-DBRENVIK_PYTHON=ON", "-DBRENVIK_PYTHON_WHEEL=ON",
                 f"-DPython_EXECUTABLE={sys.executable}"]
    if shutil.which("ccache") and "CMAKE_CXX_COMPILER_LAUNCHER" not in os.environ:
        configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
    subprocess.run(configure, check=True)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "brenvik_python",
                    "--parallel", jobs], check=True)
    return pathlib.Path(build_dir) / "python" / "brenvik"


def _write_wheel(path, package_dir):
    """The wheel at path: the package's folder and the .dist-info folder with its RECORD."""
    dist_info = f"{_name_version()}.dist-info"
    date = time.gmtime(_timestamp())[:6]
    records = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:

        def add(name, data, mode=0o644):
            entry = zipfile.ZipInfo(name, date_time=date)
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
            records.append(f"{name},sha256={digest.decode()},{len(data)}")

        for file in sorted(package_dir.rglob("*")):
            if file.is_file() and "__pycache__" not in file.parts:
                add(f"brenvik/{file.relative_to(package_dir).as_posix()}", file.read_bytes(),
                    0o755 if os.access(file, os.X_OK) else 0o644)
        for name, data in _dist_info_files():
            add(f"{dist_info}/{name}", data)
        records.append(f"{dist_info}/RECORD,,")
        add(f"{dist_info}/RECORD", ("\n".join(records) + "\n").encode())


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = f"{_name_version()}.dist-info"
    folder = pathlib.Path(metadata_directory) / dist_info
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in _dist_info_files():
        (folder / name).write_bytes(data)
    return dist_info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    build_dir = (config_settings or {}).get("build-dir")
    name = f"{_name_version()}-{_tag()}.whl"
    if build_dir:
        _write_wheel(pathlib.Path(wheel_directory) / name,
                     _build_package(os.path.abspath(build_dir)))
    else:
        with tempfile.TemporaryDirectory(prefix="brenvik-build-") as temporary:
            _write_wheel(pathlib.Path(wheel_directory) / name, _build_package(temporary))
    return name


def _source_files():
    """The source tree's files: git's when it is a checkout, else all but builds and caches."""
    if (ROOT / ".git").exists():
        listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z"], check=True,
                                capture_output=True).stdout.decode()
        return sorted(f for f in listed.split("\0") if f and (ROOT / f).is_file())
    files = []
    for folder, subfolders, names in os.walk(ROOT):
        relative = pathlib.Path(folder).relative_to(ROOT)
        subfolders[:] = sorted(d for d in subfolders if d not in (".git", "__pycache__") and
                               not (relative == pathlib.Path() and d.startswith("build")))
        files += [(relative / n).as_posix() for n in names]
    return sorted(files)


def build_sdist(sdist_directory, config_settings=None):
    base = _name_version()
    name = f"{base}.tar.gz"
    mtime = _timestamp()

    def entry(info):
        info.mtime = mtime
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        return info

    with tarfile.open(pathlib.Path(sdist_directory) / name, "w:gz", format=tarfile.PAX_FORMAT) \
            as sdist:
        for file in _source_files():
            sdist.add(ROOT / file, f"{base}/{file}", recursive=False, filter=entry)
        info = entry(tarfile.TarInfo(f"{base}/PKG-INFO"))
        metadata = _metadata()
        info.size = len(metadata)
        info.mode = 0o644
        sdist.addfile(info, io.BytesIO(metadata))
    return name
