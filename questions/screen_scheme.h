// The colour scheme of the display: the pages and colours every screen of the
// quiz is drawn with. Chosen once at start-up (control/options.cpp) for a
// colour or a monochrome display; read by the questions and the report.
#pragma once

#include <cstdint>

struct screen_scheme_record {
    int16_t message_fg;
    int16_t title_fg;
    int16_t accent_fg;
    int16_t message_bg;
    int16_t quiz_page;
    int16_t title_page;
};

extern screen_scheme_record screen_scheme;
