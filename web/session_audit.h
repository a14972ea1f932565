// The audit line of every session, on standard error (the journal).
#pragma once

#include <string>
#include <sys/types.h>

struct session_record {
    unsigned long number = 0; // counts the keeper's sessions
    std::string address;      // the client's, as the network side saw it
    std::string proxy;        // the trusted proxy's it came through, or ""
    std::string account;      // the quiz ran as
    pid_t pid = 0;
    bool ended = false;
    int code = 0;
};

void audit_started(const session_record& session);
void audit_not_started(const session_record& session, const char* why);
void audit_resumed(const session_record& session, const std::string& address);
// `hung_up`: it ended because its page did not come back in time (or the
// keeper was stopped).
void audit_ended(const session_record& session, bool hung_up);
// A login that was refused, and why (never the password).
void audit_login_refused(const std::string& address, const std::string& account, const char* why);
