// The machine's clock, read through one hook so that tests can fix the moment.
#pragma once

#include <ctime>

// Now, as seconds since the epoch (universal time), or the fixed moment.
std::time_t clock_now();
// Tests only: every later clock_now returns `moment` until clock_use_system.
void clock_fix(std::time_t moment);
void clock_use_system();
