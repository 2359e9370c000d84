# Where `cmake --install` puts things. The stubs are programs nobody starts by hand, so they go to the
# package's own folder under lib/ rather than into bin/; the tools find them there relative to their
# own folder, so an install under any prefix (or a package unpacked into another root) holds together.
include(GNUInstallDirs)

set(SEALWICK_INSTALL_STUBDIR "lib/sealwick" CACHE STRING
    "Folder of the installed stubs, the Linux (.bin) and the Windows ones (.exe.bin), relative to the prefix")

# A folder below the prefix as the programs in bin/ reach it: relative when both are, so a moved
# tree still finds it; absolute otherwise.
function(sealwick_folder_from_bindir folder out_var)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${folder}")
        cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE result)
    else()
        file(RELATIVE_PATH result "/${CMAKE_INSTALL_BINDIR}" "/${folder}")
    endif()
    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

sealwick_folder_from_bindir("${SEALWICK_INSTALL_STUBDIR}" SEALWICK_STUBDIR_FROM_BINDIR)

# The shipped translations, named after the locale (de.cfg), found the same way.
set(SEALWICK_INSTALL_LANGDIR "${CMAKE_INSTALL_DATADIR}/sealwick/lang" CACHE STRING
    "Folder of the installed translations, relative to the install prefix")
sealwick_folder_from_bindir("${SEALWICK_INSTALL_LANGDIR}" SEALWICK_LANGDIR_FROM_BINDIR)

# The browser page, which sealwick-cli sfx --system web and the tool's Make SFX fill, found the same way.
set(SEALWICK_INSTALL_WEBDIR "${CMAKE_INSTALL_DATADIR}/sealwick/web" CACHE STRING
    "Folder of the installed browser page sealwick.html, relative to the install prefix")
sealwick_folder_from_bindir("${SEALWICK_INSTALL_WEBDIR}" SEALWICK_WEBDIR_FROM_BINDIR)
