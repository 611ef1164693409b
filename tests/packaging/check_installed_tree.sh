#!/usr/bin/env bash
# Installs a build tree into a scratch prefix, moves the installed tree
# elsewhere, and builds and runs consumers against the moved files only: the
# tree must not depend on the directory it was installed to.
#   check_installed_tree.sh BUILD_DIR SCRATCH_DIR C_COMPILER CXX_COMPILER [SANITIZERS]
set -euo pipefail
build=$1 scratch=$(realpath -m "$2") cc=$3 cxx=$4 sanitize=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
installed=$scratch/installed
prefix=$scratch/moved

flags=""
[ -n "$sanitize" ] && flags="-fsanitize=$sanitize"
# Nothing listens on port 1: the library answers the empty result at once.
export ZORAPI_ENDPOINT=http://127.0.0.1:1/api.php

fail() { echo "packaging: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$installed" >"$scratch/install.log"
mv "$installed" "$prefix"

pc=$(find "$prefix" -name zorapi.pc -path '*/pkgconfig/*')
[ -n "$pc" ] || fail "zorapi.pc was not installed"
! grep -qF "$installed" "$pc" || fail "zorapi.pc names the directory it was installed to: $(cat "$pc")"
export PKG_CONFIG_PATH=$(dirname "$pc")
# pkg-config gives the directories by way of the file's own place
# (.../lib/pkgconfig/../../lib); the loader and ldd name them plainly.
libdir=$(realpath -e "$(pkg-config --variable=libdir zorapi)") || fail "zorapi.pc names no existing libdir"
includedir=$(realpath -e "$(pkg-config --variable=includedir zorapi)") || fail "zorapi.pc names no existing includedir"
case "$libdir" in "$prefix"/*) ;; *) fail "zorapi.pc names $libdir, outside $prefix" ;; esac
for f in "$includedir/zorapi.h" "$libdir/libzorapi.so" "$prefix/bin/zorapi" "$prefix/share/man/man1/zorapi.1" \
  "$libdir/cmake/zorapi/zorapiConfig.cmake" "$libdir/cmake/zorapi/zorapiConfigVersion.cmake"; do
  [ -e "$f" ] || fail "$f was not installed"
done

# The installed tool runs the call with the library code built into it
# (status 4: nothing listens on port 1, so it could not connect).
status=0
env -u LD_LIBRARY_PATH "$prefix/bin/zorapi" login demo demo-password 2>/dev/null || status=$?
[ "$status" -eq 4 ] || fail "the installed zorapi exited with $status, not 4"

# (ldd's whole output is taken first: grep -q may stop reading early, and a
# writer cut off by that would fail the pipeline.)
uses_installed_library() {
  local loaded
  loaded=$(ldd "$1")
  grep -q "$libdir/libzorapi.so" <<<"$loaded" || fail "$1 does not load $libdir/libzorapi.so"
}

# A CMake consumer.
cmake -S "$here/consumer" -B "$scratch/cmake-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  >"$scratch/cmake-consumer.log"
cmake --build "$scratch/cmake-consumer" >>"$scratch/cmake-consumer.log"
uses_installed_library "$scratch/cmake-consumer/consumer"
"$scratch/cmake-consumer/consumer"

# A pkg-config consumer.
# shellcheck disable=SC2046,SC2086
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror $flags -o "$scratch/pkg-config-consumer" "$here/consumer/consumer.c" \
  $(pkg-config --cflags --libs zorapi)
LD_LIBRARY_PATH=$libdir uses_installed_library "$scratch/pkg-config-consumer"
LD_LIBRARY_PATH=$libdir "$scratch/pkg-config-consumer"

echo "packaging: the installed tree, moved, serves a CMake and a pkg-config consumer"
