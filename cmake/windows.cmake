# The Windows build: the host-neutral core (dos, fileio, export, the check's report code),
# the Windows host (platform/win) and truvo.exe over them, and the unit tests of both,
# which run under Wine in CI (with tests/windows/run.sh, end to end).
add_library(truvo_win STATIC ${TRUVO_WIN_SOURCES})
target_link_libraries(truvo_win PUBLIC truvo_dos truvo_host)

add_executable(truvo src/win_main.cc)
target_link_libraries(truvo PRIVATE truvo_export truvo_win)

if(TRUVO_TESTS)
  enable_testing()
  include(GoogleTest)
  # GoogleTest built from Debian's sources for the target: no library of it exists for Windows.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(truvo_core_tests ${TRUVO_CORE_TESTS})
  target_link_libraries(truvo_core_tests PRIVATE truvo_check_report truvo_export GTest::gtest_main)
  # One Wine process lists the tests; each then runs in a process of its own, as on Linux.
  gtest_discover_tests(truvo_core_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # The fault decorator of the test support names no host: it wraps the Windows host too.
  add_executable(truvo_win_tests ${TRUVO_WIN_TESTS} src/testing/faulty_host.cc)
  target_link_libraries(truvo_win_tests PRIVATE truvo_win truvo_export GTest::gtest_main)
  gtest_discover_tests(truvo_win_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # A board program's part in tests/windows/run.sh: a writer of echotoss.log, a lock holder.
  add_executable(win_writer tests/windows/win_writer.cc)
  target_link_options(win_writer PRIVATE -municode)
endif()
