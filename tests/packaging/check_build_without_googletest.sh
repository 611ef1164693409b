#!/usr/bin/env bash
# The first build a user tries, on a machine without GoogleTest: the plain
# configure and build work and say in one line that the tests are left out;
# ZORAPI_BUILD_TESTS=ON then fails with a message; and a project that adds
# zorapi with add_subdirectory gets none of its tests, GoogleTest or not.
#   check_build_without_googletest.sh SOURCE_DIR SCRATCH_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
source=$1 scratch=$2 cc=$3 cxx=$4
here=$(cd "$(dirname "$0")" && pwd)
compilers=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
# GoogleTest is installed here; this makes every find_package(GTest) miss.
without_googletest=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON

fail() { echo "build without GoogleTest: $*" >&2; exit 1; }
tests_of() { ctest --test-dir "$1" -N | sed -n 's/^Total Tests: //p'; }

rm -rf "$scratch"
mkdir -p "$scratch"

build=$scratch/build
cmake -S "$source" -B "$build" -G Ninja "${compilers[@]}" "$without_googletest" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; fail "the configure failed"; }
notes=$(grep GoogleTest "$scratch/configure.log" || true)
[ "$notes" = "-- zorapi: GoogleTest not found, tests not built (-DZORAPI_BUILD_TESTS=ON requires them)" ] ||
  fail "expected one line about GoogleTest, got: ${notes:-nothing}"
nice -n 10 cmake --build "$build" -j 2 >"$scratch/build.log" 2>&1 ||
  { tail -n 40 "$scratch/build.log" >&2; fail "the build failed"; }
for f in libzorapi.so zorapi zorapi_c_example; do
  [ -e "$build/$f" ] || fail "$f was not built"
done
[ "$(tests_of "$build")" = 0 ] || fail "tests were set up without GoogleTest"

# Asking for the tests without GoogleTest is an error that says so.
if cmake -S "$source" -B "$scratch/forced" -G Ninja "${compilers[@]}" "$without_googletest" \
    -DZORAPI_BUILD_TESTS=ON >"$scratch/forced.log" 2>&1; then
  fail "ZORAPI_BUILD_TESTS=ON configured without GoogleTest"
fi
grep -q "ZORAPI_BUILD_TESTS is ON but GoogleTest was not found" "$scratch/forced.log" ||
  { cat "$scratch/forced.log" >&2; fail "ZORAPI_BUILD_TESTS=ON failed without saying why"; }

# Taken in by another project (GoogleTest present): no tests of zorapi, no note.
cmake -S "$here/subproject" -B "$scratch/subproject" -G Ninja "${compilers[@]}" -DZORAPI_SOURCE_DIR="$source" \
  >"$scratch/subproject.log" 2>&1 || { cat "$scratch/subproject.log" >&2; fail "the subproject configure failed"; }
[ "$(tests_of "$scratch/subproject")" = 0 ] || fail "a project that adds zorapi got its tests"
! grep -q GoogleTest "$scratch/subproject.log" || fail "a project that adds zorapi got a note about GoogleTest"

echo "build without GoogleTest: built, tests left out with a one-line note; forced tests fail clearly; none in a subproject"
