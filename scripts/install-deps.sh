#!/usr/bin/env bash
# Installs, from Debian's packages, whichever build and test dependencies are missing.
# Usage: scripts/install-deps.sh [--python] [--mpi] [--test] [--bench]
#   --python adds what the Python module builds on: Debian's python3 with its headers, numpy and
#            pybind11, and venv and pip, which install the package into a virtual environment
#            (its build backend is in the tree: nothing more)
#   --mpi    adds Open MPI (its headers and libraries, and mpirun), which brenvik-mpi builds and
#            runs on (-DBRENVIK_MPI=ON)
#   --test   adds the lint tools, the clang fuzzing toolchain, the Python module with pytest,
#            venv and pip, and Open MPI, which the test run uses
#   --bench  adds what bench/run.sh runs: Normaliz, Python and GNU time (4ti2 is always there)
set -euo pipefail

# g++ brings the runtimes of the sanitizers that scripts/test.sh builds with (address,
# undefined behaviour, thread).
packages=(lib4ti2-dev 4ti2 libglpk-dev libgmp-dev libnormaliz-dev cmake g++ make libgtest-dev
          groff-base)
python=(python3 python3-dev python3-numpy python3-pybind11 python3-venv python3-pip)
mpi=(libopenmpi-dev openmpi-bin)
for flag in "$@"; do
    case $flag in
        --python) packages+=("${python[@]}") ;;
        --mpi) packages+=("${mpi[@]}") ;;
        --test) packages+=(clang-format clang-tidy man-db clang libclang-rt-14-dev "${python[@]}"
                           python3-pytest "${mpi[@]}") ;;
        --bench) packages+=(normaliz python3 time) ;;
        *) echo "scripts/install-deps.sh: unknown argument '$flag' (--python, --mpi, --test, --bench)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
