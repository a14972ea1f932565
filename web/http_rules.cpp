// Paths, media types, origins and client addresses.
#include "web/http_rules.h"

#include <cctype>

namespace {

// xterm.js and its fit add-on, under names of their own.
const char* const XTERM_FILES[] = {"xterm/xterm.js", "xterm/xterm.css", "xterm/addon-fit.js"};

constexpr size_t NAME_MAX_LENGTH = 64;
constexpr size_t ADDRESS_MAX_LENGTH = 45; // the longest IPv6 text form

bool plain_name(const std::string& name) {
    if (name.empty() || name.size() > NAME_MAX_LENGTH || name[0] == '.')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

bool ends_with(const std::string& text, const char* end) {
    std::string tail(end);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool address_text(const std::string& text) {
    if (text.empty() || text.size() > ADDRESS_MAX_LENGTH)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.' && c != ':')
            return false;
    return true;
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

bool loopback_peer(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1";
}

} // namespace

std::string page_file(const std::string& path) {
    if (path == "/")
        return "index.html";
    for (const char* file : XTERM_FILES)
        if (path == std::string("/") + file)
            return file;
    std::string name = path.substr(path.empty() ? 0 : 1);
    return !path.empty() && path[0] == '/' && plain_name(name) ? name : "";
}

const char* media_type(const std::string& file) {
    static const struct {
        const char* ending;
        const char* type;
    } TYPES[] = {{".html", "text/html; charset=utf-8"},
                 {".js", "text/javascript; charset=utf-8"},
                 {".css", "text/css; charset=utf-8"},
                 {".png", "image/png"},
                 {".svg", "image/svg+xml"},
                 {".ico", "image/x-icon"},
                 {".woff2", "font/woff2"},
                 {".txt", "text/plain; charset=utf-8"}};
    for (const auto& known : TYPES)
        if (ends_with(file, known.ending))
            return known.type;
    return "application/octet-stream";
}

bool same_origin(const std::string& origin, const std::string& host) {
    std::string o = lower(origin);
    std::string h = lower(host);
    if (h.empty())
        return false;
    return o == "http://" + h || o == "https://" + h;
}

std::string last_forwarded(const std::string& forwarded_for) {
    size_t comma = forwarded_for.rfind(',');
    std::string last =
        trimmed(comma == std::string::npos ? forwarded_for : forwarded_for.substr(comma + 1));
    if (last.rfind("::ffff:", 0) == 0)
        last = last.substr(7);
    return address_text(last) ? last : "";
}

std::string client_address(const std::string& peer, const std::string& forwarded_for) {
    std::string address = peer.rfind("::ffff:", 0) == 0 ? peer.substr(7) : peer;
    if (!loopback_peer(address) || forwarded_for.empty())
        return address;
    return last_forwarded(forwarded_for);
}

bool trusted_peer(const std::string& peer, const std::vector<std::string>& trusted) {
    std::string address = peer.rfind("::ffff:", 0) == 0 ? peer.substr(7) : peer;
    for (const std::string& proxy : trusted)
        if (!address.empty() && address == proxy)
            return true;
    return false;
}
