# Where `cmake --install` puts things. The stubs are programs nobody starts by hand, so they go to the
# package's own folder under lib/ rather than into bin/; the tools find them there relative to their
# own folder, so an install under any prefix (or a package unpacked into another root) holds together.
include(GNUInstallDirs)

set(SEALWICK_INSTALL_STUBDIR "lib/sealwick" CACHE STRING
    "Folder of the installed stubs blowfish.bin and twofish.bin, relative to the install prefix")

if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${SEALWICK_INSTALL_STUBDIR}")
    cmake_path(ABSOLUTE_PATH SEALWICK_INSTALL_STUBDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
               OUTPUT_VARIABLE SEALWICK_STUBDIR_FROM_BINDIR)
else()
    file(RELATIVE_PATH SEALWICK_STUBDIR_FROM_BINDIR "/${CMAKE_INSTALL_BINDIR}" "/${SEALWICK_INSTALL_STUBDIR}")
endif()
