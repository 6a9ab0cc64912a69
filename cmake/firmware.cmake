# Board image: the firmware on the STM32F103 register port, linked behind the
# bootloader at 0x0800C800.
enable_language(ASM)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

set(RFKIT_CPU_FLAGS -mcpu=cortex-m3 -mthumb)
# -g: source lines and locals for gdb in the ELF file; the code and what is
# flashed (.hex, .bin) stay the same.
add_compile_options(${RFKIT_CPU_FLAGS} -Os -g -ffunction-sections -fdata-sections
    -Wall -Wextra -Werror -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions> $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-use-cxa-atexit>)

set(RFKIT_FIRMWARE_DIRS
    ${PROJECT_SOURCE_DIR}/firmware/project ${PROJECT_SOURCE_DIR}/firmware/app
    ${PROJECT_SOURCE_DIR}/firmware/radio ${PROJECT_SOURCE_DIR}/firmware/peripheral)
file(GLOB RFKIT_FW_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/firmware/*/*.cpp)

# Provides RFKIT_PORT_SOURCES, RFKIT_PORT_INCLUDE_DIR and RFKIT_LINKER_SCRIPT.
include(${PROJECT_SOURCE_DIR}/platform/stm32f103/port.cmake)

# Everything but main.cpp is compiled once for the image and its variants.
set(RFKIT_FW_MAIN ${PROJECT_SOURCE_DIR}/firmware/project/main.cpp)
list(REMOVE_ITEM RFKIT_FW_SOURCES ${RFKIT_FW_MAIN})
add_library(rfkit_app_objects OBJECT ${RFKIT_FW_SOURCES} ${RFKIT_PORT_SOURCES})

# An image: main.cpp with `defines` plus the shared objects.
function(rfkit_image name)
  cmake_parse_arguments(I "" "" "DEFINES;LINK_OPTIONS" ${ARGN})
  add_executable(${name} ${RFKIT_FW_MAIN} $<TARGET_OBJECTS:rfkit_app_objects>)
  set_target_properties(${name} PROPERTIES SUFFIX ".elf")
  # The image runs behind the bootloader and points VTOR at its own table.
  target_compile_definitions(${name} PRIVATE BOOTLOADER_APP=1 ${I_DEFINES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/platform/include ${RFKIT_PORT_INCLUDE_DIR} ${RFKIT_FIRMWARE_DIRS})
  # Link-time optimisation: about 5 KB less flash.
  # -n: sections are not page-aligned in the file, so no segment reaches back
  # over the ELF headers into the bootloader's flash below the image.
  target_compile_options(${name} PRIVATE -flto)
  target_link_options(${name} PRIVATE ${RFKIT_CPU_FLAGS} -T${RFKIT_LINKER_SCRIPT} -Wl,-n
      -Os -g -flto ${I_LINK_OPTIONS}
      -Wl,--gc-sections --specs=nano.specs --specs=nosys.specs
      -Wl,-Map=${CMAKE_BINARY_DIR}/${name}.map -Wl,--print-memory-usage)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${RFKIT_LINKER_SCRIPT})
endfunction()
target_compile_definitions(rfkit_app_objects PRIVATE BOOTLOADER_APP=1)
target_include_directories(rfkit_app_objects PRIVATE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/platform/include ${RFKIT_PORT_INCLUDE_DIR} ${RFKIT_FIRMWARE_DIRS})
target_compile_options(rfkit_app_objects PRIVATE -flto)

# One LTO partition, so the compiler's stack figures of the whole image land
# in one file, ltrans0.ltrans.su, for the stack measurement below.
rfkit_image(rfkit_app LINK_OPTIONS -flto-partition=one -fstack-usage -dumpdir ${CMAKE_BINARY_DIR}/)
# Variants that start one use of PB10 at power-up (one or the other: PB10 is
# both the remapped TIM2 CH3 input and UART3 TX): the receive-sensitivity
# image measuring the chip's demodulated data, and a second serial bridge.
rfkit_image(rfkit_app_capture DEFINES RFKIT_VARIANT_CAPTURE=1)
rfkit_image(rfkit_app_uart3 DEFINES RFKIT_VARIANT_UART3=1)

find_program(RFKIT_READELF NAMES arm-none-eabi-readelf REQUIRED)
# Measures the image's stack and heap need (tools/image_measure.py, Debian's
# python3 with capstone, unicorn and pyelftools) for the size report.
find_program(RFKIT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

add_custom_command(TARGET rfkit_app POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:rfkit_app> ${CMAKE_BINARY_DIR}/rfkit_app.hex
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:rfkit_app> ${CMAKE_BINARY_DIR}/rfkit_app.bin
    COMMAND ${RFKIT_PYTHON} ${PROJECT_SOURCE_DIR}/tools/image_measure.py $<TARGET_FILE:rfkit_app>
            --su ${CMAKE_BINARY_DIR}/ltrans0.ltrans.su --out ${CMAKE_BINARY_DIR}/measured_need.txt
    # Stack runs of an earlier image say nothing of this one (make stack-report).
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/stack_runs.txt
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:rfkit_app> -DSIZE=${CMAKE_SIZE}
            -DNEED=${CMAKE_BINARY_DIR}/measured_need.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/size_report.cmake
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:rfkit_app> -DREADELF=${RFKIT_READELF}
            -P ${PROJECT_SOURCE_DIR}/cmake/load_check.cmake
    VERBATIM)

foreach(variant rfkit_app_capture rfkit_app_uart3)
  add_custom_command(TARGET ${variant} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${variant}> ${CMAKE_BINARY_DIR}/${variant}.hex
      COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${variant}> ${CMAKE_BINARY_DIR}/${variant}.bin
      COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:${variant}> -DREADELF=${RFKIT_READELF}
              -P ${PROJECT_SOURCE_DIR}/cmake/load_check.cmake
      VERBATIM)
endforeach()

# Cost of the TIM1 update in core cycles (the image's handler in an
# instruction emulator): cmake --build build/firmware --target tick_cost
add_custom_target(tick_cost
    COMMAND ${RFKIT_PYTHON} ${PROJECT_SOURCE_DIR}/tools/image_measure.py $<TARGET_FILE:rfkit_app> --tick
    DEPENDS rfkit_app VERBATIM)

# Relocatable object modules of the firmware's parts, for linking into other
# images. They carry the same code as the image plus what the image leaves
# out; the application module is the variant without BOOTLOADER_APP.
# SYMBOLS: what the module must define (checked after it is linked).
function(rfkit_object_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEFINES;SYMBOLS" ${ARGN})
  set(check "")
  if(M_SYMBOLS)
    string(REPLACE ";" "," symbols "${M_SYMBOLS}")
    set(check COMMAND ${CMAKE_COMMAND} -DOBJ=${CMAKE_BINARY_DIR}/${name}.o -DNM=${CMAKE_NM}
        -DSYMBOLS=${symbols} -P ${PROJECT_SOURCE_DIR}/cmake/module_symbols.cmake)
  endif()
  add_library(${name}_objects OBJECT ${M_SOURCES})
  target_include_directories(${name}_objects PRIVATE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/platform/include ${RFKIT_PORT_INCLUDE_DIR} ${RFKIT_FIRMWARE_DIRS})
  target_compile_definitions(${name}_objects PRIVATE ${M_DEFINES})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.o
      COMMAND ${CMAKE_CXX_COMPILER} ${RFKIT_CPU_FLAGS} -r -nostdlib -o ${CMAKE_BINARY_DIR}/${name}.o
              $<TARGET_OBJECTS:${name}_objects>
      ${check}
      DEPENDS $<TARGET_OBJECTS:${name}_objects> ${PROJECT_SOURCE_DIR}/cmake/module_symbols.cmake
      COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${name}_module ALL DEPENDS ${CMAKE_BINARY_DIR}/${name}.o)
  add_dependencies(${name}_module ${name}_objects)
endfunction()

set(FW ${PROJECT_SOURCE_DIR}/firmware)
file(GLOB RFKIT_TRX_DRIVER_SOURCES ${FW}/radio/pan312x_*.cpp)
list(FILTER RFKIT_TRX_DRIVER_SOURCES EXCLUDE REGEX "pan312x_port[.]cpp$")
rfkit_object_module(trxDriver SOURCES ${RFKIT_TRX_DRIVER_SOURCES}
    DEFINES PAN312X_TRX_SWITCH_OFF_DRIVES_PINS=1)
rfkit_object_module(screenPages SOURCES ${FW}/app/display_model.cpp ${FW}/app/display_pages.cpp)
# The application module: the console and capture callbacks are in it even
# though no start-up of its own hands them out.
rfkit_object_module(main SOURCES ${FW}/project/main.cpp ${FW}/project/rf_test_ctrl.cpp
    ${FW}/project/key_dispatch.cpp ${FW}/project/rf_tables.cpp
    SYMBOLS main UART1_CALLBACK UART3_CALLBACK TIM3_CALLBACK pulseTimerCallback rfRx_callback)
rfkit_object_module(rfPortPins SOURCES ${FW}/radio/rf_port_pins.cpp)
rfkit_object_module(trxPort SOURCES ${FW}/radio/pan312x_port.cpp)
rfkit_object_module(tickQueue SOURCES ${FW}/app/event_scheduler.cpp)
rfkit_object_module(paramStore SOURCES ${FW}/app/user_params.cpp)
# Not in the image (nothing there starts them): the auxiliary console on
# USART3 and the input-capture period measurement.
rfkit_object_module(auxSerial SOURCES ${FW}/peripheral/aux_serial.cpp)
rfkit_object_module(pulseTimer SOURCES ${FW}/peripheral/pulse_timer.cpp)
