# STM32F103 register port for the board image: sources, headers, linker script.
set(RFKIT_PORT_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB RFKIT_PORT_SOURCES CONFIGURE_DEPENDS ${RFKIT_PORT_DIR}/src/*.cpp ${RFKIT_PORT_DIR}/src/*.c)
set(RFKIT_PORT_INCLUDE_DIR ${RFKIT_PORT_DIR}/include)
set(RFKIT_LINKER_SCRIPT ${RFKIT_PORT_DIR}/stm32f103_app.ld)
