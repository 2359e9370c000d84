# The Windows stubs are a project of their own (stub/windows, cross-compiled with mingw-w64) that
# cannot link the libraries built here, so it compiles the sources of theirs a stub needs itself.
# Each library names those sources once, in its own folder, with this function; stub/CMakeLists.txt
# hands them on, so a file added, moved or renamed there needs no edit in the Windows build.
function(sealwick_stub_sources target)
    list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE files)
    set_property(TARGET ${target} PROPERTY SEALWICK_STUB_SOURCES ${files})
endfunction()
