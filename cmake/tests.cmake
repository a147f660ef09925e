# morvinta_add_test(NAME SOURCES src... LIBS lib... [THREADED] [WIN32_ONLY] [NATIVE_ONLY])
# A GoogleTest executable that ./dev test runs: natively under ASan/UBSan (and
# under TSan when THREADED), and for win32 under Wine. Every executable in
# ${CMAKE_BINARY_DIR}/tests is run.
function(morvinta_add_test name)
  cmake_parse_arguments(T "THREADED;WIN32_ONLY;NATIVE_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(T_WIN32_ONLY AND NOT WIN32)
    return()
  endif()
  if(T_NATIVE_ONLY AND WIN32)
    return()
  endif()
  if(MORVINTA_SANITIZE STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${MORVINTA_GTEST_MAIN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()
