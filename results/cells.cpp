#include "results/cells.h"

#include <cstdio>

std::string shown_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (unsigned char c : raw) {
        if (c >= 32 && c <= 126) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string csv_cell(std::string_view raw) {
    // The guard looks at the byte as written: a leading tab or carriage return
    // is a formula's start for some spreadsheets even though it is shown as \xNN.
    bool formula =
        !raw.empty() && std::string_view("=+-@\t\r").find(raw.front()) != std::string_view::npos;
    std::string text = formula ? "'" : "";
    text += shown_text(raw);
    bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string fitted(const std::string& text, size_t width, bool keep_end) {
    if (text.size() <= width)
        return text;
    if (width <= 3)
        return std::string(width, '.');
    if (keep_end)
        return "..." + text.substr(text.size() - (width - 3));
    return text.substr(0, width - 3) + "...";
}
