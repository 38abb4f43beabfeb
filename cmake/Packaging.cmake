# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of
# it. The programs go to bin/, the stand-ins (run only through the drive map) to
# libexec/kvdos/, where the launcher finds them relative to itself. debian/ builds
# the same package with dpkg-buildpackage: the fields both share (maintainer,
# section, relations, description) are read from debian/control, the copyright
# file is debian/copyright.

# Sets out to the value of the field name of debian/control's text control.
function(kv_control_field control name out)
  if(NOT control MATCHES "\n${name}: ([^\n]*)")
    message(FATAL_ERROR "debian/control: no ${name} field")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
file(READ ${PROJECT_SOURCE_DIR}/debian/control kv_control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/debian/control ${PROJECT_SOURCE_DIR}/debian/copyright
             ${PROJECT_SOURCE_DIR}/LICENSE)
kv_control_field("\n${kv_control}" Maintainer CPACK_PACKAGE_CONTACT)
kv_control_field("${kv_control}" Section CPACK_DEBIAN_PACKAGE_SECTION)
kv_control_field("${kv_control}" Priority CPACK_DEBIAN_PACKAGE_PRIORITY)
kv_control_field("${kv_control}" Recommends CPACK_DEBIAN_PACKAGE_RECOMMENDS)
kv_control_field("${kv_control}" Suggests CPACK_DEBIAN_PACKAGE_SUGGESTS)
kv_control_field("${kv_control}" Description CPACK_PACKAGE_DESCRIPTION_SUMMARY)
# The long description: the lines after Description's, each led by a space.
string(REGEX MATCH "\nDescription: [^\n]*\n(( [^\n]*\n)+)" _ "${kv_control}")
string(REGEX REPLACE "(^|\n) " "\\1" CPACK_PACKAGE_DESCRIPTION "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n$" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

# debian/copyright's licence is LICENSE's text.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE kv_license)
set(kv_license_text "")
foreach(line IN LISTS kv_license)
  if(line MATCHES "^(MIT License|Copyright)")
    continue()
  endif()
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND kv_license_text " ${line}\n")
endforeach()
string(REGEX REPLACE "^ \\.\n" "" kv_license_text "${kv_license_text}")
file(READ ${PROJECT_SOURCE_DIR}/debian/copyright kv_copyright)
string(FIND "${kv_copyright}" "\nLicense: Expat\n${kv_license_text}" kv_at)
if(kv_at LESS 0)
  message(FATAL_ERROR "debian/copyright: its Expat licence is not LICENSE's text")
endif()

install(TARGETS kvdos KVBACK10 adview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS command pkzip RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvdos)
# Stripping (cmake --install --strip, and the package) also drops the sections a
# Debian package leaves out: the compilers' .comment and .note.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${CMAKE_INSTALL_BINDIR}/kvdos ${CMAKE_INSTALL_BINDIR}/KVBACK10
                    ${CMAKE_INSTALL_BINDIR}/adview ${CMAKE_INSTALL_LIBEXECDIR}/kvdos/command
                    ${CMAKE_INSTALL_LIBEXECDIR}/kvdos/pkzip)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                              --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The manual pages, README.md and the changelog are installed compressed as Debian
# compresses them (gzip -9n: no name or time stamp in the header).
find_program(KV_GZIP gzip REQUIRED)
set(kv_packaged ${CMAKE_BINARY_DIR}/packaged)
set(kv_compressed "")
foreach(source man/kvdos.1 man/KVBACK10.1 man/adview.1 README.md)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${kv_packaged}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kv_packaged}
    COMMAND ${KV_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${kv_packaged}/${name}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}")
  list(APPEND kv_compressed ${kv_packaged}/${name}.gz)
endforeach()
# The version debian/rules gives the package built by dpkg-buildpackage.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package-version CONTENT "@KV_PACKAGE_VERSION@\n" @ONLY)
# changelog.gz is CHANGELOG.md in the Debian changelog format: the releases, which
# debian/changelog must hold too, and on top the unreleased items of a development
# version.
add_custom_command(OUTPUT ${kv_packaged}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          -DOUTPUT=${kv_packaged}/changelog -DCHECK=${PROJECT_SOURCE_DIR}/debian/changelog
          -DVERSION=${PROJECT_VERSION} -DPACKAGE_VERSION=${KV_PACKAGE_VERSION}
          "-DDATE=${KV_SOURCE_DATE}" "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}"
          -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMAND ${KV_GZIP} -9nf ${kv_packaged}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/debian/changelog
          ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake ${CMAKE_BINARY_DIR}/package-version
  COMMENT "Writing the Debian changelog"
  VERBATIM)
add_custom_target(packaged_docs ALL DEPENDS ${kv_compressed} ${kv_packaged}/changelog.gz)

list(FILTER kv_compressed INCLUDE REGEX "\\.1\\.gz$")
install(FILES ${kv_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kv_packaged}/README.md.gz ${kv_packaged}/changelog.gz debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows the opening screen from docs/; the link stays valid beside it.
install(FILES docs/opening-screen.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# File times in the package are SOURCE_DATE_EPOCH's, by default the commit's time,
# so that two builds of one commit give the same package.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CPackTimes.cmake CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "@KV_SOURCE_EPOCH@" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "@KV_SOURCE_EPOCH@")
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackTimes.cmake)

set(CPACK_PACKAGE_NAME kvdos)
set(CPACK_PACKAGE_VENDOR "the kvdos authors")
set(CPACK_PACKAGE_VERSION ${KV_PACKAGE_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
