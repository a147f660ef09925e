# Native build: the portable files, built with the machine's g++ and tested
# with GoogleTest under sanitizers.
set(MORVINTA_SANITIZE "address" CACHE STRING "address (ASan+UBSan), thread (TSan) or none")

add_compile_options(-Wall -Wextra -Wshadow -g -fno-omit-frame-pointer)
if(MORVINTA_SANITIZE STREQUAL "address")
  # float-cast-overflow is not part of "undefined" in GCC: a double too
  # large for its integer is caught only with it.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(MORVINTA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()

find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
find_package(Boost REQUIRED COMPONENTS thread)

add_library(morvinta_deps INTERFACE)
target_include_directories(morvinta_deps INTERFACE ${CMAKE_SOURCE_DIR} ${MORVINTA_GENERATED_DIR})
target_link_libraries(morvinta_deps INTERFACE CURL::libcurl Boost::thread Threads::Threads)

set(MORVINTA_GTEST_MAIN GTest::gtest_main)
set(MORVINTA_GTEST GTest::gtest GTest::gmock)
