# Writes a C++ header that holds a picture as 8-bit RGBA rows, top row first, for a window icon
# compiled into a program that loads no image files:
#   cmake -DCONVERT=<ImageMagick convert> -DPICTURE=<file> -DSIZE=<pixels> -DHEADER=<out.h> -P icon_header.cmake
foreach(var CONVERT PICTURE SIZE HEADER)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "icon_header.cmake: ${var} is not set")
    endif()
endforeach()

set(pixels "${HEADER}.rgba")
execute_process(COMMAND "${CONVERT}" "${PICTURE}" -background none -resize ${SIZE}x${SIZE} -depth 8 "rgba:${pixels}"
                RESULT_VARIABLE converted)
file(SIZE "${pixels}" bytes)
math(EXPR expected "${SIZE} * ${SIZE} * 4")
if(NOT converted EQUAL 0 OR NOT bytes EQUAL expected)
    message(FATAL_ERROR "icon_header.cmake: cannot make ${SIZE}x${SIZE} RGBA pixels of ${PICTURE}")
endif()
file(READ "${pixels}" hex HEX)
file(REMOVE "${pixels}")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" hex "${hex}")
file(WRITE "${HEADER}" "// Made by stub/icon_header.cmake from ${PICTURE}; not edited by hand.\n#pragma once\n\n"
                       "inline constexpr int StubIconSize = ${SIZE};\n"
                       "inline constexpr unsigned char StubIconPixels[] = {\n${hex}};\n")
