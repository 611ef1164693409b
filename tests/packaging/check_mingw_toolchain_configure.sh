#!/usr/bin/env bash
# Configuring for 32-bit Windows with nothing but the toolchain file works
# (no GoogleTest for mingw: the tests are left out with a one-line note).
# Skipped (77) where the mingw-w64 compilers are not installed
# (scripts/install-deps windows installs them).
#   check_mingw_toolchain_configure.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source=$1 scratch=$2

command -v i686-w64-mingw32-g++-posix >/dev/null || { echo "mingw-w64 is not installed: skipped"; exit 77; }
rm -rf "$scratch"
if ! cmake -S "$source" -B "$scratch" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.toolchain.cmake" \
    >"$scratch.log" 2>&1; then
  cat "$scratch.log" >&2
  echo "mingw toolchain configure: failed" >&2
  exit 1
fi
grep -q "^-- zorapi: GoogleTest not found, tests not built" "$scratch.log" ||
  { cat "$scratch.log" >&2; echo "mingw toolchain configure: no note on the tests" >&2; exit 1; }
echo "mingw toolchain configure: configured with the toolchain file alone"
