# Cross toolchain for the board image: GNU Arm Embedded (arm-none-eabi-*).
# Set RFKIT_ARM_TOOLCHAIN_DIR (or put the tools on PATH) to pick one.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(RFKIT_ARM_TOOLCHAIN_DIR "" CACHE PATH "Directory holding arm-none-eabi-gcc (empty: PATH)")
set(_rfkit_hints)
if(RFKIT_ARM_TOOLCHAIN_DIR)
  set(_rfkit_hints HINTS ${RFKIT_ARM_TOOLCHAIN_DIR} ${RFKIT_ARM_TOOLCHAIN_DIR}/bin)
endif()

find_program(RFKIT_ARM_GCC arm-none-eabi-gcc ${_rfkit_hints} REQUIRED)
find_program(RFKIT_ARM_GXX arm-none-eabi-g++ ${_rfkit_hints} REQUIRED)
find_program(CMAKE_OBJCOPY arm-none-eabi-objcopy ${_rfkit_hints} REQUIRED)
find_program(CMAKE_SIZE arm-none-eabi-size ${_rfkit_hints} REQUIRED)

set(CMAKE_C_COMPILER ${RFKIT_ARM_GCC})
set(CMAKE_CXX_COMPILER ${RFKIT_ARM_GXX})
set(CMAKE_ASM_COMPILER ${RFKIT_ARM_GCC})

# No OS to link a test program against: probe the compilers with a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
