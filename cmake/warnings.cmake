# One interface target carries the project's warning set; every target links it.
add_library(sealwick_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(sealwick_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wcast-qual -Wmissing-declarations
        -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override
        -Wzero-as-null-pointer-constant -Wextra-semi -Wformat=2)
    if(WARNINGS_AS_ERRORS)
        target_compile_options(sealwick_warnings INTERFACE -Werror)
    endif()
endif()

# crypto/ and filecrypt/ also check every narrowing conversion.
add_library(sealwick_strict_warnings INTERFACE)
target_link_libraries(sealwick_strict_warnings INTERFACE sealwick_warnings)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(sealwick_strict_warnings INTERFACE -Wconversion -Wsign-conversion)
endif()
