# The Debian package: `cmake --build build/release --target package` (or `make package`) writes
# sealwick_<version>_<arch>.deb into the build folder. Its dependencies are read off the installed
# programs by dpkg-shlibdeps. The stubs are installed as plain files, so stripping (which only touches
# installed targets) leaves their padded length alone.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sealwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The SEALWICK developers")
set(CPACK_PACKAGE_CONTACT "The SEALWICK developers <sealwick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt files under a pass phrase, with self-extracting programs")
set(CPACK_PACKAGE_DESCRIPTION
    "SEALWICK encrypts and decrypts single files under a pass phrase with one
of eight block ciphers (Blowfish, Twofish, Rijndael, Serpent, RC6, MARS,
CAST-256 and Triple DES), and turns an encrypted file into a
self-extracting program that restores it on a machine without SEALWICK.
This package holds the desktop tool sealwick, the command-line tool
sealwick-cli and the stubs of the self-extracting programs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/sealwick")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# Qt's own words in the window (OK, the file dialogs) in the user's language, beside the shipped
# translations of the tool's texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

# What a distribution asks of the package beside the programs: the licence terms of everything it
# carries, the changelog under the name Debian gives a native package's (made from CHANGELOG.md and
# compressed without a time stamp, so the package is the same from build to build) and lintian's
# overrides, each with its reason. `cmake --install` lays them out too.
set(debian_dir ${PROJECT_SOURCE_DIR}/share/debian)
set(debian_changelog ${PROJECT_BINARY_DIR}/share/changelog)
add_custom_command(OUTPUT ${debian_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${debian_changelog}
            "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" -P ${debian_dir}/changelog.cmake
    COMMAND ${GZIP_PROGRAM} -9nf ${debian_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${debian_dir}/changelog.cmake
    COMMENT "Making the package's changelog from CHANGELOG.md"
    VERBATIM)
add_custom_target(sealwick_changelog ALL DEPENDS ${debian_changelog}.gz)
install(FILES ${debian_changelog}.gz ${debian_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${debian_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${CPACK_PACKAGE_NAME})

include(CPack)
