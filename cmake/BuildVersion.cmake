# Writes OUTPUT, a header defining KV_VERSION: VERSION itself in a release build (a
# source tree outside git, or the commit tagged vVERSION with nothing changed), and
# otherwise VERSION followed by what git describe says of the commit, such as
# "1.1.0 (git v1.1.0-3-g1a2b3c4-dirty)". Run at every build, it rewrites the header
# only when the text changes.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P BuildVersion.cmake
set(text "${VERSION}")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  # Only the project's own repository counts, not one the tarball was unpacked in.
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --tags --match "v[0-9]*"
                            --dirty --always
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(NOT failed AND NOT described STREQUAL "v${VERSION}")
      set(text "${VERSION} (git ${described})")
    endif()
  endif()
endif()
set(header "#define KV_VERSION \"${text}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()
