# Checks after linking that every byte the image loads into flash lies in its
# own region, 0x0800C800 up to the parameter page at 0x0803E000: a tool that
# programs the .elf segment by segment must touch neither the bootloader below
# nor the stored settings above.
#   cmake -DELF=<rfkit_app.elf> -DREADELF=<arm-none-eabi-readelf> -P load_check.cmake
if(NOT ELF OR NOT READELF)
  message(FATAL_ERROR "load_check.cmake needs -DELF=<file> and -DREADELF=<readelf>")
endif()
set(_lo 0x0800C800)
set(_hi 0x0803E000)
execute_process(COMMAND ${READELF} -lW ${ELF} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${ELF}")
endif()
# LOAD  offset  virt  phys  filesz  memsz ...
string(REGEX MATCHALL "LOAD +0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+" _loads "${_out}")
if(NOT _loads)
  message(FATAL_ERROR "no LOAD segment in ${ELF}")
endif()
foreach(_l ${_loads})
  string(REGEX MATCH "LOAD +0x[0-9a-f]+ 0x[0-9a-f]+ (0x[0-9a-f]+) (0x[0-9a-f]+)" _m "${_l}")
  math(EXPR _phys "${CMAKE_MATCH_1}")
  math(EXPR _size "${CMAKE_MATCH_2}")
  if(_size EQUAL 0)
    continue()  # reserved RAM only: nothing is programmed
  endif()
  math(EXPR _end "${_phys} + ${_size}")
  if(_phys LESS ${_lo} OR _end GREATER ${_hi})
    math(EXPR _phys_hex "${_phys}" OUTPUT_FORMAT HEXADECIMAL)
    message(FATAL_ERROR "${ELF}: a segment loads ${_size} bytes at ${_phys_hex}, "
                        "outside 0x0800C800..0x0803E000")
  endif()
endforeach()
