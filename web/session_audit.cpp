// One line per event: the time (UTC), the session, the client's address,
// the account and, at its end, the exit code.
#include "web/session_audit.h"

#include <cstdio>
#include <ctime>

namespace {

// The format gives 20 characters for a four-digit year, so 32 bytes leave room for the NUL. The
// literal Z is right only because gmtime_r supplies UTC.
std::string stamp_now() {
    char stamp[32];
    time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return stamp;
}

// Behind a trusted proxy: "from PROXY (forwarded for ADDRESS)".
void audit(const session_record& session, const std::string& address, const std::string& what) {
    // Without a proxy the address stands alone. With one, the proxy is named first and the address
    // added only when it is known and differs, so a line does not name the same machine twice.
    std::string from = session.proxy.empty() ? address
                       : address.empty() || address == session.proxy
                           ? session.proxy
                           : session.proxy + " (forwarded for " + address + ")";
    std::fprintf(stderr, "tarvik-web: %s session %lu from %s as %s: %s\n", stamp_now().c_str(),
                 session.number, from.c_str(), session.account.c_str(), what.c_str());
    // Flushed line by line, so an event is not held back in a buffer.
    std::fflush(stderr);
}

} // namespace

void audit_started(const session_record& session) {
    audit(session, session.address, "started (pid " + std::to_string(session.pid) + ")");
}

void audit_not_started(const session_record& session, const char* why) {
    audit(session, session.address, std::string("not started: ") + why);
}

// Takes the address apart from the record, which keeps the session's own, because the page may
// come back from elsewhere.
void audit_resumed(const session_record& session, const std::string& address) {
    audit(session, address, "resumed");
}

void audit_ended(const session_record& session, bool hung_up) {
    audit(session, session.address,
          std::string(hung_up ? "ended by a hang-up" : "ended") + ", exit code " +
              std::to_string(session.code));
}

// Has no session number to print, as it is given no session record.
void audit_login_refused(const std::string& address, const std::string& account, const char* why) {
    std::fprintf(stderr, "tarvik-web: %s login from %s as %s: refused, %s\n", stamp_now().c_str(),
                 address.c_str(), account.c_str(), why);
    std::fflush(stderr);
}
