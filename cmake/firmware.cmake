# Board image: the firmware on the STM32F103 register port, linked behind the
# bootloader at 0x0800C800.
enable_language(ASM)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

set(RFKIT_CPU_FLAGS -mcpu=cortex-m3 -mthumb)
add_compile_options(${RFKIT_CPU_FLAGS} -Os -ffunction-sections -fdata-sections
    -Wall -Wextra -Werror -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions> $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-use-cxa-atexit>)
add_compile_definitions(BOOTLOADER_APP=1)

set(RFKIT_FIRMWARE_DIRS
    ${PROJECT_SOURCE_DIR}/firmware/project ${PROJECT_SOURCE_DIR}/firmware/app
    ${PROJECT_SOURCE_DIR}/firmware/radio ${PROJECT_SOURCE_DIR}/firmware/peripheral)
file(GLOB RFKIT_FW_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/firmware/*/*.cpp)

# Provides RFKIT_PORT_SOURCES, RFKIT_PORT_INCLUDE_DIR and RFKIT_LINKER_SCRIPT.
include(${PROJECT_SOURCE_DIR}/platform/stm32f103/port.cmake)

add_executable(rfkit_app ${RFKIT_FW_SOURCES} ${RFKIT_PORT_SOURCES})
set_target_properties(rfkit_app PROPERTIES SUFFIX ".elf")
target_include_directories(rfkit_app PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include
    ${RFKIT_PORT_INCLUDE_DIR} ${RFKIT_FIRMWARE_DIRS})
target_link_options(rfkit_app PRIVATE ${RFKIT_CPU_FLAGS} -T${RFKIT_LINKER_SCRIPT}
    -Wl,--gc-sections --specs=nano.specs --specs=nosys.specs -u _printf_float
    -Wl,-Map=${CMAKE_BINARY_DIR}/rfkit_app.map -Wl,--print-memory-usage)
set_target_properties(rfkit_app PROPERTIES LINK_DEPENDS ${RFKIT_LINKER_SCRIPT})

add_custom_command(TARGET rfkit_app POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:rfkit_app> ${CMAKE_BINARY_DIR}/rfkit_app.hex
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:rfkit_app> ${CMAKE_BINARY_DIR}/rfkit_app.bin
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:rfkit_app> -DSIZE=${CMAKE_SIZE}
            -P ${PROJECT_SOURCE_DIR}/cmake/size_report.cmake
    VERBATIM)
