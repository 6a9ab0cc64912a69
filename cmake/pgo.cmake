# Profile-guided optimisation of the release build (GCC). The simulator's
# time goes into many small branchy functions (the MCU's platform calls, the
# chip and LCD models) whose hot paths the compiler cannot guess: with a
# profile of boards at work it lays them out and inlines by what runs.
#
# The release build first builds an instrumented copy of the simulator and
# the board module in pgo-training/ (RFKIT_PGO=generate there), runs it on
# tools/pgo/train.scn, and compiles its own objects with the counts. The
# profile is rebuilt whenever a source changes (the counts must describe the
# code being compiled), so a source edit recompiles the whole release tree;
# -DRFKIT_PGO=OFF builds without it. Code the training never runs (image
# boards, the interactive front end) stays optimised as without a profile.
set(RFKIT_PGO "ON" CACHE STRING
    "Release build: ON optimises with a trained profile, OFF without, generate instruments")
set(RFKIT_PGO_ACTIVE OFF)

if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
   NOT RFKIT_SANITIZE AND NOT RFKIT_FUZZ_COVERAGE)
  if(RFKIT_PGO STREQUAL "generate")
    # File names relative to the build directory, so the optimised build
    # (another directory) finds each object's counts under its own name.
    add_compile_options(-fprofile-generate=${CMAKE_BINARY_DIR}/profile
                        -fprofile-prefix-path=${CMAKE_BINARY_DIR})
    add_link_options(-fprofile-generate=${CMAKE_BINARY_DIR}/profile)
  elseif(RFKIT_PGO)
    set(RFKIT_PGO_ACTIVE ON)
    set(RFKIT_PGO_DIR ${CMAKE_BINARY_DIR}/pgo-training)
    set(RFKIT_PGO_STAMP ${RFKIT_PGO_DIR}/trained.stamp)
    # Sources without counts (benchmarks, tools) compile as without a profile.
    set(RFKIT_PGO_USE -fprofile-use=${RFKIT_PGO_DIR}/profile -fprofile-partial-training
                      -fprofile-prefix-path=${CMAKE_BINARY_DIR} -Wno-missing-profile)
    add_compile_options(${RFKIT_PGO_USE})
    add_link_options(${RFKIT_PGO_USE})
    # $(MAKE) shares the outer make's job slots; cmake --build would run -j1.
    if(CMAKE_GENERATOR MATCHES "Make")
      set(build $(MAKE) rfkit_pgo_train)
    else()
      set(build ${CMAKE_COMMAND} --build ${RFKIT_PGO_DIR} --target rfkit_pgo_train)
    endif()
    include(ExternalProject)
    ExternalProject_Add(rfkit_pgo_training
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${RFKIT_PGO_DIR}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DRFKIT_PGO=generate -DRFKIT_SANITIZE=OFF
                   -DRFKIT_TESTS=OFF -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                   -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -DRFKIT_FW_EXCLUDE=${RFKIT_FW_EXCLUDE}
        BUILD_COMMAND ${build}
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${RFKIT_PGO_STAMP}
        INSTALL_COMMAND "")
  endif()
endif()

# In the instrumented build: run the training scenario, counts afresh (the
# instrumented code adds to counts it finds).
function(rfkit_pgo_training_target)
  if(NOT RFKIT_PGO STREQUAL "generate" OR NOT TARGET rfkit-sim)
    return()
  endif()
  set(scenario ${PROJECT_SOURCE_DIR}/tools/pgo/train.scn)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/trained.stamp
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/profile
      COMMAND $<TARGET_FILE:rfkit-sim> ${scenario} > ${CMAKE_BINARY_DIR}/train.log
      COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/trained.stamp
      DEPENDS rfkit-sim rfkit_board ${scenario}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      COMMENT "Training the release build's profile on ${scenario}")
  add_custom_target(rfkit_pgo_train DEPENDS ${CMAKE_BINARY_DIR}/trained.stamp)
endfunction()

# In the optimised build: every compiled target waits for the profile, and
# the objects that have counts compile again when it changes.
function(rfkit_pgo_use_targets)
  if(NOT RFKIT_PGO_ACTIVE)
    return()
  endif()
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(NOT type STREQUAL "UTILITY" AND NOT type STREQUAL "INTERFACE_LIBRARY")
        add_dependencies(${t} rfkit_pgo_training)
      endif()
    endforeach()
  endforeach()
  set_property(SOURCE ${RFKIT_SIM_SOURCES} ${RFKIT_FW_SOURCES} ${RFKIT_FW_MAIN}
               ${RFKIT_SIM_APP_SOURCES}
               ${PROJECT_SOURCE_DIR}/platform/host/board_module/board_entry.cpp
               DIRECTORY ${PROJECT_SOURCE_DIR}
               APPEND PROPERTY OBJECT_DEPENDS ${RFKIT_PGO_STAMP})
endfunction()
