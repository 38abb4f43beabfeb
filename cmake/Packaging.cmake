# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of
# it. The programs go to bin/, the stand-ins (run only through the drive map) to
# libexec/kvdos/, where the launcher finds them relative to itself.
install(TARGETS kvdos KVBACK10 adview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS command pkzip RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvdos)
install(FILES man/kvdos.1 man/KVBACK10.1 man/adview.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows the opening screen from docs/; the link stays valid beside it.
install(FILES docs/opening-screen.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_PACKAGE_NAME kvdos)
set(CPACK_PACKAGE_VENDOR "the kvdos authors")
set(CPACK_PACKAGE_CONTACT "the kvdos authors <maintainers@kvdos.invalid>")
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
