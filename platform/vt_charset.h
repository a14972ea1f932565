// The character set of the video memory: code page 437. Each of the 256 codes
// has a Unicode glyph (for a UTF-8 terminal) and a plain ASCII stand-in (for any
// other locale); typed Unicode characters map back to a code of 128 to 255.
#pragma once

#include <cstdint>

// The Unicode character that shows `code`; 0 shows as a blank.
char32_t vt_unicode(uint8_t code);
// A printable ASCII character that looks most like `code`.
char vt_ascii(uint8_t code);
// The code 128-255 for a typed character. Characters outside the code page get
// VT_UNKNOWN_CODE, so a typed character never becomes a control code or ASCII.
uint8_t vt_code_for(char32_t ch);
constexpr uint8_t VT_UNKNOWN_CODE = 254;
