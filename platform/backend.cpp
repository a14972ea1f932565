// The backend switch: terminal for the program, script for tests.
#include "platform/backend.h"

#include "platform/keyboard.h"
#include "platform/video.h"

display_model display = {backend_kind::terminal, true, true, 25, display_fault::none};

void use_script_backend(bool usable, bool colour, int16_t rows_at_start) {
    display = {backend_kind::script, usable, colour, rows_at_start, display_fault::none};
    vt_reset();
    kb_clear();
}
