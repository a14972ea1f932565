// The key sequences of the terminal in use, from its terminfo entry.
#pragma once

#include "platform/kb_decoder.h"

// Builds the decoder's table for the current terminfo terminal: the key
// capabilities of its entry first (they win where a terminal differs), then the
// common sequences its entry may lack.
void tt_build_key_table(kb_key_table& table);
