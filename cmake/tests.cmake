# Decides whether the tests are built (ZORAPI_TESTS), from ZORAPI_BUILD_TESTS:
# AUTO builds them when zorapi is the top-level project and GoogleTest is
# found, and otherwise says so in one line; a project that takes zorapi in
# with add_subdirectory gets none of its tests. ON requires GoogleTest, OFF
# leaves the tests out.
set(ZORAPI_TESTS OFF)
if(ZORAPI_BUILD_TESTS STREQUAL "AUTO")
  if(PROJECT_IS_TOP_LEVEL)
    find_package(GTest QUIET)
    if(GTest_FOUND)
      set(ZORAPI_TESTS ON)
    else()
      message(STATUS "zorapi: GoogleTest not found, tests not built (-DZORAPI_BUILD_TESTS=ON requires them)")
    endif()
  endif()
elseif(ZORAPI_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "ZORAPI_BUILD_TESTS is ON but GoogleTest was not found: install it "
      "(scripts/install-deps linux installs libgtest-dev) or point GTest_DIR at its CMake package")
  endif()
  set(ZORAPI_TESTS ON)
endif()
