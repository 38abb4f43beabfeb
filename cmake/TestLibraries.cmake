# Decides KV_BUILD_TESTS from KV_TESTS. ON requires the test libraries (the configure
# stops, naming the missing ones, before anything is summed up), OFF leaves the tests
# out, and AUTO builds them when GoogleTest, libvterm and libzip are all found, so
# that a plain configure works on a machine that has only what the programs need.
# KV_TESTS_WHY says why the tests are off.
string(TOUPPER "${KV_TESTS}" kv_tests)
if(kv_tests STREQUAL "AUTO" OR KV_TESTS)
  set(kv_missing "")
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    list(APPEND kv_missing "GoogleTest")
  endif()
  pkg_check_modules(KV_PROBE_VTERM QUIET vterm)
  if(NOT KV_PROBE_VTERM_FOUND)
    list(APPEND kv_missing "libvterm")
  endif()
  pkg_check_modules(KV_PROBE_LIBZIP QUIET libzip)
  if(NOT KV_PROBE_LIBZIP_FOUND)
    list(APPEND kv_missing "libzip")
  endif()
  list(JOIN kv_missing ", " kv_missing)
  if(NOT kv_missing)
    set(KV_BUILD_TESTS ON)
  elseif(kv_tests STREQUAL "AUTO")
    set(KV_BUILD_TESTS OFF)
    set(KV_TESTS_WHY "${kv_missing} not found: scripts/setup-deps lists the packages")
  else()
    message(FATAL_ERROR "KV_TESTS=${KV_TESTS} needs ${kv_missing}, not found: "
                        "scripts/setup-deps lists the packages (or -DKV_TESTS=AUTO)")
  endif()
else()
  set(KV_BUILD_TESTS OFF)
  set(KV_TESTS_WHY "KV_TESTS=${KV_TESTS}")
endif()
