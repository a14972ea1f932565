// The key queue behind DOS function 07h, and the script backend's key source.
#include "platform/keyboard.h"

#include "platform/backend.h"

namespace {

constexpr size_t QUEUE_SIZE = 4096;
uint8_t queue[QUEUE_SIZE];
size_t head = 0;
size_t tail = 0;

} // namespace

void kb_push(uint8_t code) {
    size_t next = (tail + 1) % QUEUE_SIZE;
    if (next == head)
        return; // full: the key is dropped, as a full BIOS keyboard buffer does
    queue[tail] = code;
    tail = next;
}

void kb_push_extended(uint8_t code) {
    // An extended key is two codes; never queue half of one.
    if ((tail + 2) % QUEUE_SIZE == head || (tail + 1) % QUEUE_SIZE == head)
        return;
    kb_push(0);
    kb_push(code);
}

bool kb_pending() {
    return head != tail;
}

void kb_clear() {
    head = tail = 0;
}

void kb_script(std::string_view codes) {
    for (char c : codes)
        kb_push(static_cast<uint8_t>(c));
}

size_t kb_left() {
    return (tail + QUEUE_SIZE - head) % QUEUE_SIZE;
}

uint8_t dos_read_key() {
    while (!kb_pending()) {
        display_sync();
        display.door->wait_key();
    }
    uint8_t code = queue[head];
    head = (head + 1) % QUEUE_SIZE;
    return code;
}
