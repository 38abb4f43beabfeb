# The one version of this source tree, for --version, the Debian packages and a
# tarball alike, found from the source alone (no tags):
# - KV_PACKAGE_VERSION: PROJECT_VERSION when CHANGELOG.md's "[Unreleased]" section
#   lists nothing (the release commit), otherwise a development version that sorts
#   after the release, PROJECT_VERSION+gitYYYYMMDD.HASH, from the commit's date (UTC)
#   and the first 7 digits of its hash; PROJECT_VERSION+dev when no commit is known.
# - KV_SOURCE_EPOCH: the commit's time in seconds, the packages' file times unless
#   SOURCE_DATE_EPOCH says otherwise; empty when no commit is known.
# - KV_SOURCE_DATE: that time (or, with no commit, now) as a Debian changelog writes
#   it.
# The commit comes from cmake/SourceCommit.txt in a tarball made by git archive (it
# fills the file in), else from git when the source is a repository of its own.
# Every commit and every edit of CHANGELOG.md configures the build again.

# Sets out to the time epoch formatted by format, in UTC.
function(kv_format_epoch epoch format out)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")  # string(TIMESTAMP) then tells that time
  string(TIMESTAMP text "${format}" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Sets hash and epoch from git, when SOURCE_DIR is the top of a repository.
function(kv_commit_from_git hash epoch)
  find_program(KV_GIT git)
  if(NOT KV_GIT)
    return()
  endif()
  execute_process(COMMAND "${KV_GIT}" -C "${PROJECT_SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed)
    return()
  endif()
  # Only the project's own repository counts, not one the tarball was unpacked in.
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
  if(NOT top STREQUAL source)
    return()
  endif()
  execute_process(COMMAND "${KV_GIT}" -C "${PROJECT_SOURCE_DIR}" log -1 "--format=%H %ct"
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed OR NOT commit MATCHES "^([0-9a-f]+) ([0-9]+)$")
    return()
  endif()
  set(${hash} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${epoch} ${CMAKE_MATCH_2} PARENT_SCOPE)
  # A new commit changes HEAD, or the branch it names, or the packed refs.
  execute_process(COMMAND "${KV_GIT}" -C "${PROJECT_SOURCE_DIR}" rev-parse --symbolic-full-name HEAD
                  OUTPUT_VARIABLE ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND "${KV_GIT}" -C "${PROJECT_SOURCE_DIR}" rev-parse --path-format=absolute
                          --git-path HEAD --git-path packed-refs --git-path "${ref}"
                  OUTPUT_VARIABLE paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE "\n" ";" paths "${paths}")
  foreach(path IN LISTS paths)
    if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
      set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   "${path}")
    endif()
  endforeach()
endfunction()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/SourceCommit.txt)
set(kv_hash "")
set(kv_epoch "")
file(READ ${PROJECT_SOURCE_DIR}/cmake/SourceCommit.txt kv_commit)
if(kv_commit MATCHES "^([0-9a-f]+) ([0-9]+)")
  set(kv_hash ${CMAKE_MATCH_1})
  set(kv_epoch ${CMAKE_MATCH_2})
else()
  kv_commit_from_git(kv_hash kv_epoch)
endif()

# Anything listed between "## [Unreleased]" and the next section makes this a
# development version.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md kv_changelog)
set(kv_unreleased OFF)
if(kv_changelog MATCHES "\n## \\[Unreleased\\][^\n]*\n(.*)")
  string(REGEX REPLACE "\n## .*" "" kv_section "\n${CMAKE_MATCH_1}")
  if(kv_section MATCHES "\n- ")
    set(kv_unreleased ON)
  endif()
endif()

set(KV_SOURCE_EPOCH "${kv_epoch}")
set(kv_date_format "%a, %d %b %Y %H:%M:%S +0000")
if(kv_epoch)
  kv_format_epoch(${kv_epoch} "${kv_date_format}" KV_SOURCE_DATE)
else()
  string(TIMESTAMP KV_SOURCE_DATE "${kv_date_format}" UTC)
endif()
if(NOT kv_unreleased)
  set(KV_PACKAGE_VERSION ${PROJECT_VERSION})
elseif(kv_hash)
  kv_format_epoch(${kv_epoch} "%Y%m%d" kv_day)
  string(SUBSTRING ${kv_hash} 0 7 kv_short)
  set(KV_PACKAGE_VERSION "${PROJECT_VERSION}+git${kv_day}.${kv_short}")
else()
  set(KV_PACKAGE_VERSION "${PROJECT_VERSION}+dev")
endif()
