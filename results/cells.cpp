// Escaping, fitting and the times of the class results' cells.
#include "results/cells.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

bool letters_shown = false;

// Code points that would move or hide text on a terminal or a page: the C1
// controls, the zero-width and direction marks, the line and paragraph
// separators and the byte-order mark.
bool is_format_control(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

// The length of the valid, shown UTF-8 letter at the start of `s` (2 to 4
// bytes), its code point in `cp`; 0 when it is not one.
size_t utf8_letter(std::string_view s, uint32_t* cp) {
    auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || s.size() < length)
        return 0;
    uint32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (byte(i) & 0x3F);
    }
    static const uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < SMALLEST[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
        is_format_control(value))
        return 0;
    *cp = value;
    return length;
}

std::string escaped(std::string_view raw, bool letters) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        auto c = static_cast<unsigned char>(raw[i]);
        if (c >= 32 && c <= 126) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        size_t length = letters && c >= 0x80 ? utf8_letter(raw.substr(i), &cp) : 0;
        if (length > 0) {
            out.append(raw.substr(i, length));
            i += length;
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
        ++i;
    }
    return out;
}

// The columns of each letter of `shown`, one entry per byte: the width at a
// letter's first byte, -1 at its other bytes.
std::vector<int> letter_widths(std::string_view shown) {
    std::vector<int> widths(shown.size(), -1);
    for (size_t i = 0; i < shown.size();) {
        uint32_t cp = 0;
        size_t length =
            static_cast<unsigned char>(shown[i]) >= 0x80 ? utf8_letter(shown.substr(i), &cp) : 0;
        if (length == 0) {
            widths[i++] = 1;
            continue;
        }
        int w = wcwidth(static_cast<wchar_t>(cp));
        widths[i] = w < 0 ? 1 : w;
        i += length;
    }
    return widths;
}

std::string formatted_time(std::time_t taken, const char* format) {
    std::tm local{};
    char text[40];
    if (taken == 0 || localtime_r(&taken, &local) == nullptr ||
        std::strftime(text, sizeof text, format, &local) == 0)
        return "";
    return text;
}

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

void show_utf8_letters(bool on) {
    letters_shown = on;
}

std::string shown_text(std::string_view raw) {
    return escaped(raw, letters_shown);
}

std::string utf8_text(std::string_view raw) {
    return escaped(raw, true);
}

std::string page_text(std::string_view raw) {
    std::string out;
    for (char c : utf8_text(raw)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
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

size_t text_columns(std::string_view shown) {
    if (is_ascii(shown))
        return shown.size();
    size_t columns = 0;
    for (int w : letter_widths(shown))
        columns += w > 0 ? static_cast<size_t>(w) : 0;
    return columns;
}

std::string fitted(const std::string& shown, size_t width, bool keep_end) {
    if (shown.size() <= width && is_ascii(shown))
        return shown;
    std::vector<int> widths = letter_widths(shown);
    size_t columns = 0;
    for (int w : widths)
        columns += w > 0 ? static_cast<size_t>(w) : 0;
    if (columns <= width)
        return shown;
    if (width <= 3)
        return std::string(width, '.');
    // Whole letters from the kept end while they fit beside the "...".
    size_t room = width - 3;
    size_t used = 0;
    if (!keep_end) {
        size_t end = 0;
        while (end < shown.size()) {
            size_t next = end + 1;
            while (next < shown.size() && widths[next] < 0)
                ++next;
            if (used + static_cast<size_t>(widths[end]) > room)
                break;
            used += static_cast<size_t>(widths[end]);
            end = next;
        }
        return shown.substr(0, end) + "...";
    }
    size_t start = shown.size();
    while (start > 0) {
        size_t first = start - 1;
        while (first > 0 && widths[first] < 0)
            --first;
        if (used + static_cast<size_t>(widths[first]) > room)
            break;
        used += static_cast<size_t>(widths[first]);
        start = first;
    }
    return "..." + shown.substr(start);
}

std::string taken_minute(std::time_t taken) {
    // Reports copied in together share their time: its text is made once.
    thread_local std::time_t last = 0;
    thread_local std::string last_text;
    if (taken != last) {
        last_text = formatted_time(taken, "%Y-%m-%d %H:%M");
        last = taken;
    }
    return last_text;
}

std::string taken_iso(std::time_t taken) {
    std::string text = formatted_time(taken, "%Y-%m-%dT%H:%M:%S%z");
    // strftime's offset is "+0100"; ISO 8601's extended form has "+01:00".
    size_t minutes = text.size() < 2 ? 0 : text.size() - 2;
    return text.empty() ? text : text.substr(0, minutes) + ":" + text.substr(minutes);
}
