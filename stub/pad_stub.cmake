# Turns a linked stub into the shipped file: strips it, checks that it fits its StubLength and pads
# it with zero bytes to exactly that length.
#   cmake -DSTUB=<file> -DLENGTH=<StubLength> -DSTRIP=<strip> -P pad_stub.cmake
#
# Stripping comes first: strip drops whatever follows the ELF image, padding included. The stub runs
# with the zeros behind it, as a built self-extracting program runs with its name field and payload.
foreach(var STUB LENGTH STRIP)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "pad_stub.cmake: ${var} is not set")
    endif()
endforeach()

execute_process(COMMAND "${STRIP}" --strip-all "${STUB}" RESULT_VARIABLE stripped)
if(NOT stripped EQUAL 0)
    file(REMOVE "${STUB}")
    message(FATAL_ERROR "cannot strip ${STUB}")
endif()

file(SIZE "${STUB}" size)
if(size GREATER LENGTH)
    # Removed, so the next build links again instead of taking an oversized file as up to date.
    file(REMOVE "${STUB}")
    message(FATAL_ERROR "${STUB} is ${size} bytes after stripping, more than its StubLength of ${LENGTH}; "
                        "raise the length in filecrypt/sfx_layout.h")
endif()

execute_process(COMMAND truncate -s "${LENGTH}" "${STUB}" RESULT_VARIABLE padded)
file(SIZE "${STUB}" size)
if(NOT padded EQUAL 0 OR NOT size EQUAL LENGTH)
    file(REMOVE "${STUB}")
    message(FATAL_ERROR "cannot pad ${STUB} to ${LENGTH} bytes")
endif()
