// The failed logins of each client address, kept for the window only.
#include "web/login_limit.h"

namespace {

// Entries are appended in time order from a steady clock, so the oldest is in front and the loop
// may stop at the first one still inside the window. A failure exactly 10 minutes old is dropped.
void forget_old(std::deque<login_clock::time_point>& times, login_clock::time_point now) {
    while (!times.empty() && now - times.front() >= LOGIN_FAILURE_WINDOW)
        times.pop_front();
}

} // namespace

bool too_many_failures(login_failures& failures, const std::string& address,
                       login_clock::time_point now, int pending) {
    auto found = failures.find(address);
    size_t count = 0;
    if (found != failures.end()) {
        forget_old(found->second, now);
        count = found->second.size();
        // An address with no failure left loses its entry, so the map keeps no empty deque for it.
        if (count == 0)
            failures.erase(found);
    }
    // Three recorded failures and two pending attempts make 5, which refuses.
    return static_cast<int>(count) + pending >= LOGIN_FAILURES_ALLOWED;
}

void note_failure(login_failures& failures, const std::string& address,
                  login_clock::time_point now) {
    std::deque<login_clock::time_point>& times = failures[address];
    forget_old(times, now);
    times.push_back(now);
}
