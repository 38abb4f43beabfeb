# Writes OUTPUT, the package's changelog in the Debian format, from CHANGELOG.md:
# one entry for each released version ("## [1.1.0] - 2026-12-25"), newest first, with
# a bullet for each of its items, prefixed by its kind ("Added: ..."). The newest
# release must be VERSION, the project's version. When PACKAGE_VERSION differs from
# it (a development version), the "[Unreleased]" items come first as that version's
# entry, dated DATE. With CHECK, the file CHECK (debian/changelog) must hold the
# released entries exactly; with CHECK alone and no OUTPUT, this writes them there.
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DVERSION=1.1.0
#         [-DPACKAGE_VERSION=1.1.0+git20261231.1a2b3c4 -DDATE="Thu, 31 Dec ..."]
#         [-DCHECK=debian/changelog] -DMAINTAINER="Name <address>" -P DebianChangelog.cmake
cmake_minimum_required(VERSION 3.20)

# RFC 2822 date of an ISO date, at midnight UTC.
function(rfc2822_date iso out)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${iso}")
  set(y ${CMAKE_MATCH_1})
  math(EXPR m "${CMAKE_MATCH_2} + 0")
  math(EXPR d "${CMAKE_MATCH_3} + 0")
  # Sakamoto's day of the week: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${m} - 1")
  list(GET offsets ${i} t)
  set(yy ${y})
  if(m LESS 3)
    math(EXPR yy "${y} - 1")
  endif()
  math(EXPR w "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${t} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${w} day)
  list(GET months ${i} month)
  if(d LESS 10)
    set(d "0${d}")
  endif()
  set(${out} "${day}, ${d} ${month} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Appends one bullet, its words wrapped to 78 columns, to the variable entry.
function(add_bullet text)
  string(REPLACE "`" "" text "${text}")
  string(REPLACE "\\*" "*" text "${text}")
  string(REGEX REPLACE "[ \t]+" ";" words "${text}")
  set(line "  *")
  set(lines "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 78 AND NOT line MATCHES "^ *\\*?$")
      string(APPEND lines "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(APPEND lines "${line}\n")
  set(entry "${entry}${lines}" PARENT_SCOPE)
endfunction()

# CMake lists split at ';' and keep '[' ... ']' together: both stand in as markers
# while the text is worked on.
file(READ "${INPUT}" input)
string(REPLACE ";" "@S@" input "${input}")
string(REPLACE "[" "@L@" input "${input}")
string(REPLACE "]" "@R@" input "${input}")
string(REPLACE "\n" ";" input "${input}")
if(NOT PACKAGE_VERSION)
  set(PACKAGE_VERSION ${VERSION})
endif()
set(result "")
set(development "")
set(entry "")
set(version "")
set(newest "")
set(kind "")
set(bullet "")
# A line that no item uses closes the list, so that the loop sees the file's end.
list(APPEND input "## @L@end@R@")
foreach(line IN LISTS input)
  if(bullet AND (line MATCHES "^#" OR line MATCHES "^- " OR line STREQUAL ""))
    add_bullet("${kind}: ${bullet}")
    set(bullet "")
  endif()
  if(line MATCHES "^## @L@")
    # Every entry names the distribution debian/changelog names, as the package's
    # .changes file does.
    if(version STREQUAL PACKAGE_VERSION AND NOT version STREQUAL VERSION)
      string(APPEND development "kvdos (${version}) unstable; urgency=medium\n\n${entry}\n"
             " -- ${MAINTAINER}  ${date}\n\n")
    elseif(version)
      string(APPEND result "kvdos (${version}) unstable; urgency=medium\n\n${entry}\n"
             " -- ${MAINTAINER}  ${date}\n\n")
    endif()
    set(version "")
    set(entry "")
    if(line MATCHES "^## @L@Unreleased@R@" AND NOT PACKAGE_VERSION STREQUAL VERSION)
      set(version ${PACKAGE_VERSION})
      set(date "${DATE}")
    elseif(line MATCHES "^## @L@([0-9][^@]*)@R@ - ([0-9-]+)")
      set(version ${CMAKE_MATCH_1})
      if(NOT newest)
        set(newest ${version})
      endif()
      rfc2822_date(${CMAKE_MATCH_2} date)
    endif()
  elseif(line MATCHES "^### (.+)$")
    set(kind "${CMAKE_MATCH_1}")
  elseif(version AND line MATCHES "^- (.*)$")
    set(bullet "${CMAKE_MATCH_1}")
  elseif(bullet AND line MATCHES "^  +(.*)$")
    string(APPEND bullet " ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${INPUT}: the newest release is '${newest}', the project's version "
                      "${VERSION}: list this version's changes under its number")
endif()
foreach(text result development)
  string(REPLACE "@S@" ";" ${text} "${${text}}")
  string(REPLACE "@L@" "[" ${text} "${${text}}")
  string(REPLACE "@R@" "]" ${text} "${${text}}")
endforeach()
string(REGEX REPLACE "\n\n$" "\n" result "${result}")
if(CHECK AND NOT OUTPUT)
  file(WRITE "${CHECK}" "${result}")
  return()
endif()
if(CHECK)
  file(READ "${CHECK}" checked)
  if(NOT checked STREQUAL result)
    message(FATAL_ERROR "${CHECK} does not hold the releases of ${INPUT}: write it again with\n"
                        "  cmake -DINPUT=CHANGELOG.md -DCHECK=debian/changelog -DVERSION=${VERSION} "
                        "\"-DMAINTAINER=${MAINTAINER}\" -P cmake/DebianChangelog.cmake")
  endif()
endif()
file(WRITE "${OUTPUT}" "${development}${result}")
