// The clock hook: the system clock, or a moment fixed by a test.
#include "platform/clock.h"

namespace {

bool fixed = false;
std::time_t fixed_moment = 0;

} // namespace

std::time_t clock_now() {
    return fixed ? fixed_moment : std::time(nullptr);
}

void clock_fix(std::time_t moment) {
    fixed = true;
    fixed_moment = moment;
}

void clock_use_system() {
    fixed = false;
}
