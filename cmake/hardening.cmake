# The hardening a distribution builds its programs with, for every program of this build: the
# tool, sealwick-cli and the Linux stubs alike (the Windows stubs are a project of their own).
#   - checked string and memory functions where the compiler knows the buffer's size; they need the
#     optimiser, so not in a Debug build;
#   - a canary in every function with a local array or an address taken;
#   - the relocations resolved at start and made read-only (RELRO with immediate binding);
#   - position-independent programs, which Debian's compiler makes anyway.
# The static stubs take them too, PIE aside (stub/CMakeLists.txt): -z now and the canary work without a
# dynamic loader, and the checked functions come from the static C library. A sanitizer build
# checks more than all of this and does not mix with the checked functions, so it goes without.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT EMSCRIPTEN AND NOT ENABLE_SANITIZERS)
    add_compile_options(-fstack-protector-strong
                        "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
