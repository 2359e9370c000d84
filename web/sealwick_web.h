// The functions the page's worker calls in the engine (sealwick_web.cpp says how a run goes). The
// native build of the tests calls the same ones.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

// What sw_open_program found in a name field.
enum SwProgramAnswer : int {
    paNoProgram = 0,   // the field does not hold a name as the builder writes it
    paNotOpened = 1,   // a program's field, but its stub's cipher does not open the payload
    paOpened = 2,      // opened; the body follows the CheckBlock
    paNameRefused = 3, // opened, but no stub would restore a file of that name
};

extern "C" {
EMSCRIPTEN_KEEPALIVE int sw_algorithm_count();
EMSCRIPTEN_KEEPALIVE const char* sw_algorithm_name(int index);
EMSCRIPTEN_KEEPALIVE int sw_layout_count();
EMSCRIPTEN_KEEPALIVE double sw_layout_offset(int index);
EMSCRIPTEN_KEEPALIVE int sw_program_window_bytes();
EMSCRIPTEN_KEEPALIVE uint8_t* sw_passphrase(size_t length);
EMSCRIPTEN_KEEPALIVE void sw_end();
EMSCRIPTEN_KEEPALIVE int sw_open_encrypted(const uint8_t* head);
EMSCRIPTEN_KEEPALIVE int sw_open_program(int layoutIndex, const uint8_t* window);
EMSCRIPTEN_KEEPALIVE const char* sw_carried_name();
EMSCRIPTEN_KEEPALIVE const char* sw_form_name();
EMSCRIPTEN_KEEPALIVE int sw_start_encryption(int algorithm, uint8_t* out);
EMSCRIPTEN_KEEPALIVE int sw_process(uint8_t* data, size_t length, int decrypt, int last);
EMSCRIPTEN_KEEPALIVE const char* sw_encrypted_name(const char* plain);
EMSCRIPTEN_KEEPALIVE const char* sw_plain_name(const char* encrypted);
}
