// The terminal's cursor colour (tt_*): light grey while the quiz has the
// terminal, the terminal's own when it is left.
#pragma once

// Finds how this terminal sets and gives back its cursor colour, from the
// open terminal's description and the environment; `own_colours` false (the
// screen in the terminal's own colours) leaves the cursor alone.
void tt_find_cursor_colour(bool own_colours);
// The bytes that set the cursor light grey, and those that give it back;
// both empty where the cursor colour is left alone.
const char* tt_cursor_colour_set();
const char* tt_cursor_colour_reset();
