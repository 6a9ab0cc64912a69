# The STM32F103 register port built for the host against plain register
# arrays (RFKIT_REGTEST), so its register sequences can be unit-tested.
# Start-up and newlib glue are target-only and stay out.
set(RFKIT_REGTEST_PORT_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB RFKIT_REGTEST_SOURCES CONFIGURE_DEPENDS ${RFKIT_REGTEST_PORT_DIR}/src/*.cpp
     ${RFKIT_REGTEST_PORT_DIR}/regtest/*.cpp)
add_library(rfkit_port_regtest STATIC ${RFKIT_REGTEST_SOURCES})
target_include_directories(rfkit_port_regtest PUBLIC ${PROJECT_SOURCE_DIR}/platform/include
    ${RFKIT_REGTEST_PORT_DIR}/include)
target_compile_definitions(rfkit_port_regtest PUBLIC RFKIT_REGTEST=1)

# The same register port with its accesses served by the register fronts of
# a simulated MCU in image mode (regtest/on_mcu), for tests that run one
# contract call through both fronts of the MCU model. Its contract names carry
# a prefix (port_rename.h), so it links beside the host port; code calling it
# compiles with RFKIT_ON_MCU_INCLUDES, RFKIT_REGTEST and the same -include.
set(RFKIT_ON_MCU_DIR ${RFKIT_REGTEST_PORT_DIR}/regtest/on_mcu)
set(RFKIT_ON_MCU_INCLUDES ${RFKIT_REGTEST_PORT_DIR}/include ${PROJECT_SOURCE_DIR}/platform/include
    ${RFKIT_ON_MCU_DIR})
set(RFKIT_ON_MCU_OPTIONS -include ${RFKIT_ON_MCU_DIR}/port_rename.h)
file(GLOB RFKIT_ON_MCU_PORT_SOURCES CONFIGURE_DEPENDS ${RFKIT_REGTEST_PORT_DIR}/src/*.cpp)
add_library(rfkit_port_on_mcu STATIC ${RFKIT_ON_MCU_PORT_SOURCES}
    ${RFKIT_ON_MCU_DIR}/mcu_bus_backend.cpp)
target_include_directories(rfkit_port_on_mcu PRIVATE ${RFKIT_ON_MCU_INCLUDES})
target_compile_definitions(rfkit_port_on_mcu PRIVATE RFKIT_REGTEST=1)
target_compile_options(rfkit_port_on_mcu PRIVATE ${RFKIT_ON_MCU_OPTIONS})
# The back end reaches the MCU model (sim/, and the host seam it implements).
set_source_files_properties(${RFKIT_ON_MCU_DIR}/mcu_bus_backend.cpp PROPERTIES
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR};${PROJECT_SOURCE_DIR}/platform/host/include")
target_link_libraries(rfkit_port_on_mcu PRIVATE rfkit_sim)
