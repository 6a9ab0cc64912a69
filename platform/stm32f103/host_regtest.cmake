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
