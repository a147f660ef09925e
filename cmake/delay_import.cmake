# morvinta_delay_import(NAME): an import library, delay_NAME, that loads
# NAME.dll on first use instead of at process start. Windows resolves a
# program's own imports by searching the program's folder first (the user's
# download folder, for an installer), except for the libraries it always takes
# from the system folder. A delay-loaded library is loaded after the program
# has restricted the library search to the system folder.
find_program(MORVINTA_DLLTOOL i686-w64-mingw32-dlltool REQUIRED)
find_program(MORVINTA_NM i686-w64-mingw32-nm REQUIRED)

function(morvinta_delay_import name)
  set(import_lib /usr/i686-w64-mingw32/lib/lib${name}.a)
  set(def ${CMAKE_BINARY_DIR}/delay/${name}.def)
  set(lib ${CMAKE_BINARY_DIR}/delay/libdelay_${name}.a)
  if(NOT EXISTS ${lib})
    execute_process(COMMAND ${MORVINTA_NM} ${import_lib} OUTPUT_VARIABLE symbols ERROR_QUIET)
    string(REGEX MATCHALL "I __imp__[^\n]+" imports "${symbols}")
    set(text "LIBRARY ${name}.dll\nEXPORTS\n")
    foreach(entry ${imports})
      string(REGEX REPLACE "^I __imp__" "" entry "${entry}")
      string(APPEND text "${entry}\n")
    endforeach()
    file(WRITE ${def} "${text}")
    execute_process(COMMAND ${MORVINTA_DLLTOOL} -k -d ${def} -y ${lib} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dlltool could not make the delay-load library of ${name}")
    endif()
  endif()
  add_library(delay_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(delay_${name} PROPERTIES IMPORTED_LOCATION ${lib}
    INTERFACE_LINK_LIBRARIES delayimp)
endfunction()
