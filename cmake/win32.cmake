# win32 build: the product, cross-compiled for 32-bit Windows and statically
# linked, so nothing but Windows system DLLs is imported.
set(MORVINTA_CURL_PREFIX "" CACHE PATH "MinGW libcurl prefix (tools/build-deps-mingw.sh)")
set(MORVINTA_WINPTHREADS_PREFIX "" CACHE PATH "MinGW winpthreads prefix for Windows XP (tools/build-deps-mingw.sh)")
set(MORVINTA_GTEST_PREFIX "" CACHE PATH "MinGW GoogleTest prefix (tools/build-deps-mingw.sh)")
if(NOT MORVINTA_CURL_PREFIX OR NOT MORVINTA_WINPTHREADS_PREFIX OR NOT MORVINTA_GTEST_PREFIX)
  message(FATAL_ERROR "set MORVINTA_CURL_PREFIX, MORVINTA_WINPTHREADS_PREFIX and MORVINTA_GTEST_PREFIX (./dev build does)")
endif()

# Optimised for size (it follows CMake's Release -O3): the program waits on
# the network and the user, and its one loop with data in it, the download's
# write, runs as fast under Wine at -Os as at -O2 (256 MiB in 0.60 s against
# 0.62 s, medians of five), for about 150 KB less code.
add_compile_options(-Wall -Wextra -Wshadow -Os)
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
# The oldest Windows is XP: the threads library that GCC links (-lpthread) is
# our XP build of it, found before the toolchain's own, which uses
# GetTickCount64.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>
  -L${MORVINTA_WINPTHREADS_PREFIX}/lib)
# The release leaves out every function and datum that nothing calls or
# reads, ours and libcurl's (built with a section for each as well).
add_compile_options($<$<CONFIG:Release>:-ffunction-sections> $<$<CONFIG:Release>:-fdata-sections>)
add_link_options($<$<CONFIG:Release>:-Wl,--gc-sections>)
# Reproducible: the same commit and settings give the same bytes, wherever
# the tree is and whenever it is built (no link time in the PE header, no
# build folder in any text the compiler writes).
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

# mingw must not search the system include folder (glibc headers clash):
# Boost and SimpleIni come through a folder that holds links to them only.
set(_sysinc ${CMAKE_BINARY_DIR}/sysinc)
file(MAKE_DIRECTORY ${_sysinc})
file(CREATE_LINK /usr/include/boost ${_sysinc}/boost SYMBOLIC)
file(CREATE_LINK /usr/include/SimpleIni.h ${_sysinc}/SimpleIni.h SYMBOLIC)

add_library(morvinta_deps INTERFACE)
target_include_directories(morvinta_deps INTERFACE ${CMAKE_SOURCE_DIR} ${MORVINTA_GENERATED_DIR})
target_include_directories(morvinta_deps SYSTEM INTERFACE ${_sysinc} ${MORVINTA_CURL_PREFIX}/include)
target_compile_definitions(morvinta_deps INTERFACE CURL_STATICLIB)
target_link_libraries(morvinta_deps INTERFACE ${MORVINTA_CURL_PREFIX}/lib/libcurl.a
  ws2_32 delay_bcrypt delay_crypt32 wldap32 delay_winmm advapi32)

add_library(morvinta_gtest INTERFACE)
target_include_directories(morvinta_gtest SYSTEM INTERFACE ${MORVINTA_GTEST_PREFIX}/include)
target_link_libraries(morvinta_gtest INTERFACE ${MORVINTA_GTEST_PREFIX}/lib/libgmock.a
  ${MORVINTA_GTEST_PREFIX}/lib/libgtest.a)
add_library(morvinta_gtest_main INTERFACE)
target_link_libraries(morvinta_gtest_main INTERFACE ${MORVINTA_GTEST_PREFIX}/lib/libgtest_main.a morvinta_gtest)

set(MORVINTA_GTEST_MAIN morvinta_gtest_main)
set(MORVINTA_GTEST morvinta_gtest)

include(${CMAKE_CURRENT_LIST_DIR}/delay_import.cmake)
foreach(dll gdiplus bcrypt crypt32 winmm)
  morvinta_delay_import(${dll})
endforeach()
