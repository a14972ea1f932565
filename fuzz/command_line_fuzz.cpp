// The command-line editor under random key codes: the line keeps 70 printable
// cells and its terminator (or holds a function-key note), the cursor stays on
// the line and only the results 1, 9 and 0 come back.
#include "console/command_line.h"
#include "console/screen.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/video.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int16_t types[] = {0, 1, 2, 3, 11, 13, 20};
    int16_t line_type = types[data[0] % 7];
    use_script_backend();
    vt_set_wrap(false);
    vt_set_video_mode(3);

    char line[72];
    line[71] = 'G'; // guard byte after the terminator
    kb_script(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        for (;;) {
            int16_t result = edit_command_line(line, 69, 10, 2, 1, line_type);
            if (line[71] != 'G')
                __builtin_trap();
            if (result == LINE_ENTER) {
                if (std::strlen(line) != 70)
                    __builtin_trap();
                for (int i = 0; i < 70; ++i)
                    if (line[i] < 32 || line[i] > 126)
                        __builtin_trap();
            } else if (result == LINE_OTHER_KEY) {
                if (line_type <= 10 || (std::strncmp(line, "FUNCTION KEY F", 14) != 0 &&
                                        std::strncmp(line, "Function key F", 14) != 0))
                    __builtin_trap();
            } else if (result != LINE_EXPECTED_KEY || line_type <= 10) {
                __builtin_trap();
            }
            const video_position& pos = video.cursor[1];
            if (pos.row != 2 || pos.col < 10 || pos.col > 79)
                __builtin_trap();
        }
    } catch (const script_exhausted&) {
        // Mid-edit: the buffer is still a whole line.
        if (line[70] != '\0' && std::strlen(line) > 70)
            __builtin_trap();
    }
    return 0;
}
