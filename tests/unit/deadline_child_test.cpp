// Work in a child with a deadline: what the child says before the end counts,
// and a child that never answers is killed and reaped at the deadline.
#include "platform/backend.h"
#include "platform/deadline_child.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Messages of one byte; "!" is the last answer.
struct heard {
    std::string bytes;
    bool answered = false;
};

size_t take(const char* bytes, size_t n, void* context) {
    auto& h = *static_cast<heard*>(context);
    for (size_t i = 0; i < n; ++i) {
        h.bytes += bytes[i];
        h.answered = h.answered || bytes[i] == '!';
    }
    return n;
}

bool answered(void* context) {
    return static_cast<heard*>(context)->answered;
}

void answers_at_once(void*) {
    deadline_child_tell("ab", 2);
    deadline_child_tell("!", 1);
}

void says_one_thing_then_hangs(void*) {
    deadline_child_tell("a", 1);
    for (;;)
        pause();
}

void leaves_without_answering(void*) {
    deadline_child_tell("a", 1);
}

TEST(deadline_child, ends_on_the_answer_the_deadline_or_the_childs_end) {
    use_script_backend();
    struct {
        const char* what;
        void (*work)(void*);
        const char* heard;
        bool answered;
    } cases[] = {
        {"answers", answers_at_once, "ab!", true},
        {"hangs", says_one_thing_then_hangs, "a", false},
        {"leaves", leaves_without_answering, "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heard h;
        long start = monotonic_msec();
        long deadline = start + 300;
        ASSERT_TRUE(run_deadline_child({c.work, take, answered, &h}, deadline));
        EXPECT_EQ(h.bytes, c.heard);
        EXPECT_EQ(h.answered, c.answered);
        // The wait ended (a hung child at its deadline), and no child is left.
        EXPECT_LT(monotonic_msec() - start, 5000);
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    }
}

} // namespace
