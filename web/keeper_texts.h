// What a test taker reads when there is no session for them.
#pragma once

// Holds the fixed sentences for each reason a session is refused, as constants that several
// sources can include without clashing at link time.
constexpr const char* REFUSED_FULL =
    "All the places for the quiz are taken: try again in a few minutes.";
constexpr const char* REFUSED_PER_CLIENT =
    "This computer has as many quizzes open as it may: go on with one of them, or try again "
    "later.";
constexpr const char* REFUSED_ELSEWHERE = "This quiz was opened in another tab or window.";
constexpr const char* REFUSED_NOT_STARTED =
    "The quiz could not be started: tell the person in charge.";
constexpr const char* REFUSED_NOT_READY = "The quiz is not ready yet: try again in a moment.";
// Does not say whether the account, its group or the password was at fault, just as the login
// check reports every refusal with the same byte.
constexpr const char* REFUSED_LOGIN = "Login incorrect.";
constexpr const char* REFUSED_LOGIN_LIMIT =
    "Too many failed logins from this computer: try again later.";
constexpr const char* REFUSED_NO_PROXY_ACCOUNT =
    "This quiz is open only through the lab's login: use the address you were given.";
