# Writes rfkit_version.h with the checkout's `git describe` (run at every
# build, rewritten only when it changes, so nothing rebuilds for nothing).
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P version.cmake
execute_process(COMMAND git describe --always --dirty --tags
                WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR version STREQUAL "")
  set(version "unknown (not a git checkout)")
endif()
set(text "#define RFKIT_VERSION \"${version}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
