# Host build: the firmware on the simulated MCU, the simulator and the tests.
option(RFKIT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)
# Flags that instrument for a fuzzer's coverage what the fuzz targets test:
# the firmware, the scenario runner and the fuzz harness. The models are
# left out: their comparisons are most of the run time and their edges no
# guide to the firmware's.
set(RFKIT_FUZZ_COVERAGE "" CACHE STRING "Coverage flags for the firmware and the fuzz harness")
separate_arguments(RFKIT_FUZZ_COVERAGE_FLAGS UNIX_COMMAND "${RFKIT_FUZZ_COVERAGE}")
if(RFKIT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The optimised build links with LTO: the firmware's platform calls land in
# small MCU-unit functions spread over several files, which only LTO inlines.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT RFKIT_HAVE_IPO OUTPUT RFKIT_IPO_ERROR LANGUAGES C CXX)
  if(RFKIT_HAVE_IPO)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(STATUS "No link-time optimisation: ${RFKIT_IPO_ERROR}")
  endif()
endif()
include(${PROJECT_SOURCE_DIR}/cmake/pgo.cmake)

find_package(Threads REQUIRED)
find_package(PNG REQUIRED)
# Boards switch between their firmware stacks in user space (sim/world/fiber).
find_package(Boost 1.74 REQUIRED COMPONENTS context)
# Image boards: the board image on an emulated Cortex-M3 (Unicorn runs the
# instructions, Capstone classifies them for the cycle table).
find_package(PkgConfig REQUIRED)
pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)
pkg_check_modules(CAPSTONE REQUIRED IMPORTED_TARGET capstone)
# Where image boards find rfkit_app*.elf (the firmware preset's build).
set(RFKIT_IMAGE_DIR ${PROJECT_SOURCE_DIR}/build/firmware CACHE PATH "Board images for image boards")
# The tests need GoogleTest; the simulator alone (make run) does not.
option(RFKIT_TESTS "Build the tests" ON)
if(RFKIT_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(benchmark QUIET)
# The wide library draws the LCD with Unicode block and braille characters.
set(CURSES_NEED_WIDE TRUE)
find_package(Curses QUIET)

set(RFKIT_FIRMWARE_DIRS
    ${PROJECT_SOURCE_DIR}/firmware/project ${PROJECT_SOURCE_DIR}/firmware/app
    ${PROJECT_SOURCE_DIR}/firmware/radio ${PROJECT_SOURCE_DIR}/firmware/peripheral)

# The firmware plus the host port of the MCU contract. Linked straight into
# unit tests (one copy per test process) and into the per-board module below.
file(GLOB RFKIT_FW_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/firmware/*/*.cpp ${PROJECT_SOURCE_DIR}/platform/host/*.cpp)
# A developer may leave out a firmware directory that is mid-change.
set(RFKIT_FW_EXCLUDE "" CACHE STRING "Firmware directories (regex) left out of a developer build")
if(RFKIT_FW_EXCLUDE)
  list(FILTER RFKIT_FW_SOURCES EXCLUDE REGEX "/firmware/(${RFKIT_FW_EXCLUDE})/")
endif()
# Everything but main.cpp is compiled once; each variant only recompiles
# main.cpp with its define.
set(RFKIT_FW_MAIN ${PROJECT_SOURCE_DIR}/firmware/project/main.cpp)
list(REMOVE_ITEM RFKIT_FW_SOURCES ${RFKIT_FW_MAIN})
set_source_files_properties(${RFKIT_FW_MAIN}
    PROPERTIES COMPILE_DEFINITIONS "main=rfkit_firmware_main")
function(rfkit_fw_target target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/platform/include ${PROJECT_SOURCE_DIR}/platform/host/include
      ${RFKIT_FIRMWARE_DIRS})
  target_compile_definitions(${target} PUBLIC RFKIT_HOST=1 BOOTLOADER_APP=1)
  # Diagnostic printing goes to the board's UART1, not to the host's stdout.
  target_compile_options(${target} PRIVATE
      -include ${PROJECT_SOURCE_DIR}/platform/host/include/host_stdio.h
      -fvisibility=hidden -U_FORTIFY_SOURCE)
  set_target_properties(${target} PROPERTIES CXX_STANDARD 17)
endfunction()
# Coverage for a fuzzer: the firmware itself. The host port only forwards
# each platform call to the MCU model (one path per call, which the
# firmware's own edges already tell apart); instrumented, its sanitizer
# checks' comparisons were a tenth of a fuzz run's time.
file(GLOB RFKIT_FW_COVERED_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/firmware/*/*.cpp)
set_source_files_properties(${RFKIT_FW_COVERED_SOURCES} PROPERTIES
    COMPILE_OPTIONS "${RFKIT_FUZZ_COVERAGE_FLAGS}")
add_library(rfkit_fw_objects OBJECT ${RFKIT_FW_SOURCES})
rfkit_fw_target(rfkit_fw_objects)

# One board = one loaded copy of a board module: every copy has its own
# globals. rfkit_board is the default image; the variants start the PB10
# capture (sensitivity test) or UART3 (second bridge) at power-up.
function(rfkit_board_module suffix define)
  add_library(rfkit_fw_host${suffix} STATIC ${RFKIT_FW_MAIN} $<TARGET_OBJECTS:rfkit_fw_objects>)
  rfkit_fw_target(rfkit_fw_host${suffix})
  if(define)
    target_compile_definitions(rfkit_fw_host${suffix} PRIVATE ${define})
  endif()
  add_library(rfkit_board${suffix} MODULE
      ${PROJECT_SOURCE_DIR}/platform/host/board_module/board_entry.cpp)
  target_link_libraries(rfkit_board${suffix} PRIVATE
      -Wl,--whole-archive rfkit_fw_host${suffix} -Wl,--no-whole-archive)
  target_link_options(rfkit_board${suffix} PRIVATE -Wl,-Bsymbolic)
  target_compile_options(rfkit_board${suffix} PRIVATE -fvisibility=hidden)
  target_include_directories(rfkit_board${suffix} PRIVATE ${PROJECT_SOURCE_DIR}/platform/include
      ${PROJECT_SOURCE_DIR}/platform/host/include ${RFKIT_FIRMWARE_DIRS})
endfunction()
rfkit_board_module("" "")
rfkit_board_module(_capture RFKIT_VARIANT_CAPTURE=1)
rfkit_board_module(_uart3 RFKIT_VARIANT_UART3=1)

# The simulator models (MCU, chip, LCD, air, world).
file(GLOB_RECURSE RFKIT_SIM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sim/*.cpp)
list(FILTER RFKIT_SIM_SOURCES EXCLUDE REGEX "/sim/app/")
add_library(rfkit_sim STATIC ${RFKIT_SIM_SOURCES})
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR RFKIT_FUZZ_COVERAGE)
  # The models run millions of times per simulated second (an image board
  # calls them on every block of code): optimised, still under the sanitizers
  # (host), beside the unoptimised firmware a debugger steps through
  # (host-debug) or the instrumented firmware a fuzzer runs.
  target_compile_options(rfkit_sim PRIVATE -O2)
endif()
if(RFKIT_FUZZ_COVERAGE AND RFKIT_SANITIZE)
  # A fuzzer runs the models for most of its time, and tests the firmware:
  # the models run without the sanitizers there (the host build checks
  # them). The firmware, the harness and the world (fibers and snapshots,
  # which tell the address sanitizer about the firmware's stacks) keep them.
  file(GLOB RFKIT_MODEL_SOURCES ${PROJECT_SOURCE_DIR}/sim/mcu/*.cpp
       ${PROJECT_SOURCE_DIR}/sim/pan312x/*.cpp ${PROJECT_SOURCE_DIR}/sim/lcd/*.cpp
       ${PROJECT_SOURCE_DIR}/sim/air/*.cpp ${PROJECT_SOURCE_DIR}/sim/cortexm/*.cpp)
  set_source_files_properties(${RFKIT_MODEL_SOURCES} PROPERTIES
      COMPILE_OPTIONS "-fno-sanitize=address,undefined")
endif()
# The scenario runner is what scenario_text fuzzes.
file(GLOB RFKIT_SCENARIO_SOURCES ${PROJECT_SOURCE_DIR}/sim/scenario/*.cpp)
set_source_files_properties(${RFKIT_SCENARIO_SOURCES} PROPERTIES
    COMPILE_OPTIONS "${RFKIT_FUZZ_COVERAGE_FLAGS}")
target_include_directories(rfkit_sim PUBLIC ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/platform/include ${PROJECT_SOURCE_DIR}/platform/host/include)
target_link_libraries(rfkit_sim PUBLIC Threads::Threads PNG::PNG Boost::context ${CMAKE_DL_LIBS}
    PkgConfig::UNICORN PkgConfig::CAPSTONE)
target_compile_definitions(rfkit_sim PUBLIC
    RFKIT_BOARD_MODULE="$<TARGET_FILE:rfkit_board>"
    RFKIT_BOARD_MODULE_CAPTURE="$<TARGET_FILE:rfkit_board_capture>"
    RFKIT_BOARD_MODULE_UART3="$<TARGET_FILE:rfkit_board_uart3>"
    RFKIT_IMAGE_DIR="${RFKIT_IMAGE_DIR}")
add_dependencies(rfkit_sim rfkit_board rfkit_board_capture rfkit_board_uart3)

file(GLOB RFKIT_SIM_APP_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sim/app/*.cpp)
if(RFKIT_SIM_APP_SOURCES)
  add_executable(rfkit-sim ${RFKIT_SIM_APP_SOURCES})
  target_link_libraries(rfkit-sim PRIVATE rfkit_sim)
  # rfkit-sim --version: the checkout it was built from.
  add_custom_target(rfkit_version
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DOUTPUT=${CMAKE_BINARY_DIR}/version/rfkit_version.h
              -P ${PROJECT_SOURCE_DIR}/cmake/version.cmake
      BYPRODUCTS ${CMAKE_BINARY_DIR}/version/rfkit_version.h)
  add_dependencies(rfkit-sim rfkit_version)
  target_include_directories(rfkit-sim PRIVATE ${CMAKE_BINARY_DIR}/version)
  if(CURSES_FOUND)
    target_link_libraries(rfkit-sim PRIVATE ${CURSES_LIBRARIES})
    target_compile_definitions(rfkit-sim PRIVATE RFKIT_HAVE_CURSES=1)
  endif()
endif()

# The register port compiled against a plain register array, for its tests.
if(EXISTS ${PROJECT_SOURCE_DIR}/platform/stm32f103/host_regtest.cmake)
  include(${PROJECT_SOURCE_DIR}/platform/stm32f103/host_regtest.cmake)
endif()

if(RFKIT_TESTS)
enable_testing()
include(GoogleTest)
# Every directory under tests/ holding .cpp files becomes one test program;
# each test runs in its own process (fresh firmware globals).
file(GLOB RFKIT_TEST_DIRS LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tests/*/*)
foreach(dir ${RFKIT_TEST_DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  if(EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    continue()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    continue()
  endif()
  get_filename_component(area ${dir} NAME)
  get_filename_component(kind_dir ${dir} DIRECTORY)
  get_filename_component(kind ${kind_dir} NAME)
  set(exe test_${kind}_${area})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE -Wl,--whole-archive rfkit_fw_host -Wl,--no-whole-archive
      rfkit_sim GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endforeach()
endif()

# Fuzz targets (libFuzzer in the fuzz preset) and the replay of their corpora.
add_subdirectory(fuzz)
add_subdirectory(tools/soak)
add_subdirectory(tools/stack)

file(GLOB RFKIT_BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
if(benchmark_FOUND AND RFKIT_BENCH_SOURCES)
  add_executable(rfkit-bench ${RFKIT_BENCH_SOURCES})
  target_link_libraries(rfkit-bench PRIVATE -Wl,--whole-archive rfkit_fw_host -Wl,--no-whole-archive
      rfkit_sim benchmark::benchmark)
endif()

rfkit_pgo_training_target()
rfkit_pgo_use_targets(${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/tools/soak
                      ${PROJECT_SOURCE_DIR}/tools/stack)
