// The form field editor under random key codes: whatever arrives, the field
// keeps its width and terminator, holds only printable characters, the cursor
// stays inside it and the editor returns only the results its map allows.
#include "console/field.h"
#include "console/screen.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/video.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

const int16_t TYPES[] = {0, 1, 2, 3, 4, 5, 103, 1000, 1001, 1002, 1005, 501};
const char* const MAPS[] = {KEYS_ENTER_ONLY, KEYS_FULL_MENU, KEYS_SHORT_MENU, KEYS_FILE_NAME,
                            "NNNNNNNNNNNNY"};

bool allowed(int16_t result, const char* map, int16_t type) {
    if (result == 0)
        return true;
    if (result >= 1 && result <= 12)
        return (type % 1000 >= 500 && result == 1) ||
               (static_cast<size_t>(result) <= std::strlen(map) && map[result - 1] == 'Y');
    if (result == FIELD_NEXT || result == FIELD_PREVIOUS)
        return type >= 1000;
    if (result == FIELD_ESCAPE)
        return std::strlen(map) >= 13 && map[12] == 'Y';
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    int16_t type = TYPES[data[0] % (sizeof TYPES / sizeof TYPES[0])];
    const char* map = MAPS[data[1] % (sizeof MAPS / sizeof MAPS[0])];
    int16_t last = static_cast<int16_t>(data[2] % 50);
    int16_t col = static_cast<int16_t>(80 - last);
    use_script_backend();
    vt_set_wrap(false);
    vt_set_video_mode(3);
    cursor_shape_saved = 0;
    // Every caller has just drawn on the field's page, so it is the active one.
    clear_page(1, 1);

    char buf[52];
    std::memset(buf, ' ', sizeof buf);
    buf[last + 1] = '\0';
    buf[last + 2] = 'G'; // a guard byte: nothing may write past the terminator
    kb_script(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
    // Keep editing until the keys run out, as the callers do.
    try {
        for (;;) {
            int16_t result = edit_field(buf, last, col, 25, 1, 15, 1, map, type);
            if (!allowed(result, map, type))
                __builtin_trap();
            if (buf[last + 1] != '\0' || buf[last + 2] != 'G')
                __builtin_trap();
            for (int i = 0; i <= last; ++i)
                if (buf[i] < 32 || buf[i] > 126)
                    __builtin_trap();
            const video_position& pos = video.cursor[1];
            if (pos.row != 25 || pos.col < col || pos.col > col + last)
                __builtin_trap();
            if (type % 1000 >= 500)
                break;
        }
    } catch (const script_exhausted&) {
    }
    return 0;
}
