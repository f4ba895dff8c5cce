# Installation and the Debian package.
#
# The layout is fixed, not taken from GNUInstallDirs: the programs find their data from their own
# real location as ../share/zant, so bin and share/zant must stay siblings under any prefix. Nothing
# records the prefix, so a tree installed with DESTDIR or moved elsewhere still works.
set(ZANT_INSTALL_BIN bin)
set(ZANT_INSTALL_DATA share/zant)

install(TARGETS zant zantrd zantlst zanthlp RUNTIME DESTINATION ${ZANT_INSTALL_BIN})
install(FILES ${ZANT_PROGRAM_DIR}/ZANT.HLP DESTINATION ${ZANT_INSTALL_DATA})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/zant)
# The manual pages and the examples are installed by man/ and examples/, which make them.

# `cpack -G DEB` in the build folder: one package, zant, under /usr, its library dependencies
# worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME zant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zant")
set(CPACK_PACKAGE_CONTACT "Zant developers <zant@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "text-mode development system for rule-based expert systems")
set(CPACK_PACKAGE_DESCRIPTION
    "Zant writes and runs knowledge bases in a small rule-based language: the editor zant (rule\n\
outliner, screen designer, lists), the runtime-debugger zantrd (screens, built-in functions,\n\
dBASE-III-compatible .DBF/.NDX tables, a source-level debugger), the listing converter\n\
zantlst and the help compiler zanthlp, with example knowledge bases.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
