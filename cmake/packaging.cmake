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

include(CPack)
