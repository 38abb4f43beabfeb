# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of
# it. The programs go to bin/, the stand-ins (run only through the drive map) to
# libexec/kvdos/, where the launcher finds them relative to itself.
set(CPACK_PACKAGE_CONTACT "the kvdos authors <maintainers@kvdos.invalid>")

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

# The manual pages and the changelog are installed compressed, without a time stamp
# in the gzip header, as Debian ships them.
find_program(KV_GZIP gzip REQUIRED)
set(kv_packaged ${CMAKE_BINARY_DIR}/packaged)
set(kv_man_pages "")
foreach(page kvdos KVBACK10 adview)
  add_custom_command(OUTPUT ${kv_packaged}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kv_packaged}
    COMMAND ${KV_GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${kv_packaged}/${page}.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND kv_man_pages ${kv_packaged}/${page}.1.gz)
endforeach()
# changelog.gz is CHANGELOG.md's releases in the Debian changelog format.
add_custom_command(OUTPUT ${kv_packaged}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          -DOUTPUT=${kv_packaged}/changelog -DVERSION=${PROJECT_VERSION}
          "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}"
          -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMAND ${KV_GZIP} -9nf ${kv_packaged}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMENT "Writing the Debian changelog"
  VERBATIM)
add_custom_target(packaged_docs ALL DEPENDS ${kv_man_pages} ${kv_packaged}/changelog.gz)

# The machine-readable copyright file, with the licence text from LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE kv_license)
set(KV_LICENSE_TEXT "")
foreach(line IN LISTS kv_license)
  if(line MATCHES "^(MIT License|Copyright)")
    continue()
  endif()
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND KV_LICENSE_TEXT " ${line}\n")
endforeach()
string(REGEX REPLACE "^ \\.\n" "" KV_LICENSE_TEXT "${KV_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" KV_LICENSE_TEXT "${KV_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${kv_packaged}/copyright @ONLY)

install(FILES ${kv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md CHANGELOG.md ${kv_packaged}/changelog.gz ${kv_packaged}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows the opening screen from docs/; the link stays valid beside it.
install(FILES docs/opening-screen.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_PACKAGE_NAME kvdos)
set(CPACK_PACKAGE_VENDOR "the kvdos authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KVBACK10 backup wizard and adview for Kelvarin sysops")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "KVBACK10 walks the sysop of a Kelvarin bulletin-board system through backing\n"
       "up the installation onto three floppy disks as six ZIP archives; adview shows\n"
       "the board's advertisement text. Both run in a terminal as they do on a PC,\n"
       "started through the launcher kvdos, which maps the DOS drives.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS unzip)
include(CPack)
