# Size report of the board image against its budgets, run after linking:
#   cmake -DELF=<rfkit_app.elf> -DSIZE=<arm-none-eabi-size> [-DNEED=<file>] [-DOUT=<file>]
#         -P size_report.cmake
# NEED: the measured stack and heap need (tools/image_measure.py), shown
# beside the reservations. STACK_RUNS: lines "<scenario> <board> <used>
# <reserved>" from rfkit-stack (make stack-report), the deepest stack the
# image reached on the simulated board.
# Flash budget: 0x0800C800 (image start behind the bootloader) up to the
# parameter page at 0x0803E000. RAM: 48 KB, counted with the heap and stack
# reservations of the linker script.
if(NOT ELF OR NOT SIZE)
  message(FATAL_ERROR "size_report.cmake needs -DELF=<file> and -DSIZE=<size tool>")
endif()
if(NOT DEFINED FLASH_BUDGET)
  math(EXPR FLASH_BUDGET "0x0803E000 - 0x0800C800")
endif()
if(NOT DEFINED RAM_BUDGET)
  math(EXPR RAM_BUDGET "48 * 1024")
endif()
if(NOT OUT)
  get_filename_component(_dir ${ELF} DIRECTORY)
  set(OUT ${_dir}/size_report.txt)
endif()

execute_process(COMMAND ${SIZE} -B -d ${ELF} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc
                ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${SIZE} failed on ${ELF}: ${_err}")
endif()
# Second line: text data bss dec hex filename
string(REGEX MATCH "\n[ \t]*([0-9]+)[ \t]+([0-9]+)[ \t]+([0-9]+)" _m "${_out}")
if(NOT _m)
  message(FATAL_ERROR "cannot read the output of ${SIZE}:\n${_out}")
endif()
set(_text ${CMAKE_MATCH_1})
set(_data ${CMAKE_MATCH_2})
set(_bss ${CMAKE_MATCH_3})

math(EXPR _flash "${_text} + ${_data}")
math(EXPR _ram "${_data} + ${_bss}")
math(EXPR _flash_free "${FLASH_BUDGET} - ${_flash}")
math(EXPR _ram_free "${RAM_BUDGET} - ${_ram}")

# Percentage with one decimal, in integer arithmetic.
function(_percent used budget out)
  math(EXPR _p "(${used} * 1000 + ${budget} / 2) / ${budget}")
  math(EXPR _whole "${_p} / 10")
  math(EXPR _tenth "${_p} % 10")
  set(${out} "${_whole}.${_tenth}%" PARENT_SCOPE)
endfunction()
_percent(${_flash} ${FLASH_BUDGET} _flash_pct)
_percent(${_ram} ${RAM_BUDGET} _ram_pct)

get_filename_component(_name ${ELF} NAME)
set(_report "rfkit size report: ${_name}\n")
string(APPEND _report "  flash (text ${_text} + data ${_data}): ${_flash} of ${FLASH_BUDGET} bytes"
       " used (${_flash_pct}), ${_flash_free} free\n")
string(APPEND _report "  RAM   (data ${_data} + bss ${_bss}, incl. heap and stack reservation):"
       " ${_ram} of ${RAM_BUDGET} bytes used (${_ram_pct}), ${_ram_free} free\n")
if(NEED AND EXISTS ${NEED})
  file(READ ${NEED} _need)
  string(APPEND _report "${_need}")
endif()
if(STACK_RUNS AND EXISTS ${STACK_RUNS})
  file(STRINGS ${STACK_RUNS} _runs)
  set(_deepest 0)
  set(_where "")
  set(_scenarios "")
  foreach(_run ${_runs})
    if(_run MATCHES "^([^ ]+) ([^ ]+) ([0-9]+) ([0-9]+)$")
      list(APPEND _scenarios ${CMAKE_MATCH_1})
      if(CMAKE_MATCH_3 GREATER _deepest)
        set(_deepest ${CMAKE_MATCH_3})
        set(_where "${CMAKE_MATCH_1}, board ${CMAKE_MATCH_2}")
        set(_reserved ${CMAKE_MATCH_4})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _scenarios)
  list(LENGTH _scenarios _count)
  if(_count GREATER 0)
    string(APPEND _report "  stack high-water on the simulated board ${_deepest} B of ${_reserved}"
           " reserved, deepest in ${_where} (${_count} scenarios, every board on the image)\n")
  endif()
else()
  string(APPEND _report "  stack high-water on the simulated board: not measured (make stack-report)\n")
endif()
message("${_report}")
file(WRITE ${OUT} "${_report}")

if(_flash_free LESS 0 OR _ram_free LESS 0)
  message(FATAL_ERROR "rfkit_app is over its budget")
endif()
