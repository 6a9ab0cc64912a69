# Checks that a relocatable object module defines the symbols its users link
# against, whatever the image itself leaves out.
#   cmake -DOBJ=<module.o> -DNM=<arm-none-eabi-nm> -DSYMBOLS=a,b -P module_symbols.cmake
if(NOT OBJ OR NOT NM OR NOT SYMBOLS)
  message(FATAL_ERROR "module_symbols.cmake needs -DOBJ=<file> -DNM=<nm> -DSYMBOLS=<list>")
endif()
execute_process(COMMAND ${NM} --defined-only ${OBJ} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJ}")
endif()
string(REPLACE "," ";" _symbols "${SYMBOLS}")
set(_missing "")
foreach(_s ${_symbols})
  # C++ names are mangled: the plain name followed by its parameter codes.
  if(NOT _out MATCHES " [TtDdBbRr] (_Z[0-9]+)?${_s}[^ \n]*\n")
    list(APPEND _missing ${_s})
  endif()
endforeach()
if(_missing)
  message(FATAL_ERROR "${OBJ} does not define: ${_missing}")
endif()
