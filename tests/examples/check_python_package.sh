#!/usr/bin/env bash
# Installs the Python package offline into a fresh virtual environment and
# runs its tests there with pytest, against the installed copy.
#   check_python_package.sh PYTHON SOURCE_DIR SCRATCH_DIR
# PYTHON needs venv, pip, setuptools, wheel and pytest (Debian's python3 with
# the packages of scripts/install-deps). ZORAPI_PYTEST_PRELOAD, when set, is
# the LD_PRELOAD of the test run alone (a sanitizer's run time).
set -euo pipefail
python=$1 source=$2 scratch=$3

fail() { echo "python package: $*" >&2; exit 1; }
[ -n "$python" ] ||
  fail "no Python with venv, pip, setuptools, wheel and pytest was found: scripts/install-deps linux installs them"

rm -rf "$scratch"
mkdir -p "$scratch"
# pip builds in the source directory: build a copy, so the checkout stays clean.
cp -r "$source/examples/python" "$scratch/package"
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet --no-cache-dir --no-build-isolation --no-deps --no-index "$scratch/package" \
  >"$scratch/pip.log" 2>&1 || { cat "$scratch/pip.log" >&2; fail "pip install failed"; }

cd "$scratch"
installed=$(venv/bin/python -c 'import zorapi; print(zorapi.__file__)')
case "$installed" in "$scratch/venv/"*) ;; *) fail "zorapi was imported from $installed, not the environment" ;; esac
echo "python package: installed as $installed"

LD_PRELOAD=${ZORAPI_PYTEST_PRELOAD:-} venv/bin/python -m pytest -p no:cacheprovider -v "$source/tests/examples"
