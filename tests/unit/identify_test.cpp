// Identification of the test taker, driven by key scripts on the title page.
#include "console/screen.h"
#include "control/identify.h"
#include "control/options.h"
#include "platform/video.h"
#include "tests/support/harness.h"

#include <string>

namespace {

using namespace keys;

// Each test feeds a key script to identify_candidate and checks its result, the global candidate
// record and the form left on the title page. identify_with is the way in: it sets the mode, loads
// the keys and turns a request for a key beyond the script into WAITING, which lets a test stop
// the form at a chosen prompt and look at it. The prompts here contain their blank fields, so they
// double as the expected screen rows. The last test calls the two text checks directly and needs
// no screen.
const std::string NAME_PROMPT = "Please Enter your Name:                     .";
const std::string SSN_PROMPT = "Please Enter your Social Security Number (no dashes):          .";
const std::string CONFIRM_PROMPT = "Is this correct (Y/N)?";
const std::string NO_NAME(20, ' ');
const std::string NO_SSN(9, ' ');

// Blank-pads to the 20 characters of the name field. A longer name would make the unsigned count
// wrap, so callers stay within 20.
std::string padded(const std::string& name) {
    return name + std::string(20 - name.size(), ' ');
}

class identify : public scripted {
  protected:
    static constexpr int TITLE = 2;
    // Differs from the results the tests expect of identify_candidate itself, 1 after a
    // confirmation and 0 when nothing is asked.
    static constexpr int16_t WAITING = -1;

    void SetUp() override {
        scripted::SetUp();
        choose_scheme(0);
        run_options = {};
        // Both fields start with another person's entries at full width, so a test sees whether
        // identify_candidate blanks them before it asks.
        std::snprintf(candidate.name, sizeof candidate.name, "%s", "LEFT OVER NAME      ");
        std::snprintf(candidate.ssn, sizeof candidate.ssn, "%s", "111111111");
    }

    // identify_candidate's result, or WAITING when it asked for a key after
    // the script ran out.
    int16_t identify_with(int16_t mode, const std::string& script) {
        run_options.ident_mode = mode;
        // Keys that an earlier call left unread must not run into this script.
        kb_clear();
        kb_script(script);
        try {
            return identify_candidate();
        } catch (const script_exhausted&) {
            // The exception leaves page, cursor and candidate as they were when the key was
            // requested, and the form tests rely on that.
            return WAITING;
        }
    }
};

struct mode_case {
    const char* what;
    int16_t mode;
    std::string keys;
    std::string name, ssn;
    bool row3, row5; // which prompts stand on the finished form
};

TEST_F(identify, entries_by_mode) {
    // The last Enter of a script accepts the Y already standing at the confirmation. A refused
    // entry costs one Enter and asks again, as with the empty name or the eight digits. In
    // "12a34b5 6789x" the letters and the blank are ignored, which leaves exactly nine digits.
    // Names are stored in upper case.
    const mode_case cases[] = {
        {"name and number", 0, "John Smith" + ENTER + "123456789" + ENTER + ENTER,
         padded("JOHN SMITH"), "123456789", true, true},
        {"name only", 1, "ann" + ENTER + ENTER, padded("ANN"), NO_SSN, true, false},
        {"number only", 2, "987654321" + ENTER + ENTER, NO_NAME, "987654321", false, true},
        {"blank name refused, leading blanks kept", 1, ENTER + ENTER + "  a" + ENTER + ENTER,
         padded("  A"), NO_SSN, true, false},
        {"letters cannot be typed into the number", 2, "12a34b5 6789x" + ENTER + ENTER, NO_NAME,
         "123456789", false, true},
        {"eight digits wiped, then nine", 2, "12345678" + ENTER + "123456789" + ENTER + ENTER,
         NO_NAME, "123456789", false, true},
        {"'y' confirms", 1, "ann" + ENTER + "y" + ENTER, padded("ANN"), NO_SSN, true, false},
        {"other answer puts Y back", 1, "ann" + ENTER + "x" + ENTER + ENTER, padded("ANN"), NO_SSN,
         true, false},
        {"mode outside 0-3: confirmation only", 7, ENTER, NO_NAME, NO_SSN, false, false},
        {"mode -48: confirmation only", -48, "y" + ENTER, NO_NAME, NO_SSN, false, false},
    };
    for (const auto& c : cases) {
        // The fixture runs SetUp only once per test, so each case calls it again to bring back the
        // left-over entries.
        SetUp();
        EXPECT_EQ(identify_with(c.mode, c.keys), 1) << c.what;
        // No key may remain: together with the result 1 this shows that the form took exactly the
        // keys of the script, no more and no fewer.
        EXPECT_EQ(kb_left(), 0u) << c.what;
        EXPECT_EQ(std::string(candidate.name), c.name) << c.what;
        EXPECT_EQ(std::string(candidate.ssn), c.ssn) << c.what;
        EXPECT_EQ(video.visible_page, TITLE) << c.what;
        // 24 characters of prompt, 20 of field and the full stop make 45. A prompt that the mode
        // does not ask for must leave its row blank.
        EXPECT_EQ(cells_text(TITLE, 3, 1, 45),
                  c.row3 ? NAME_PROMPT.substr(0, 24) + c.name + "." : std::string(45, ' '))
            << c.what;
        EXPECT_EQ(cells_text(TITLE, 5, 1, 64),
                  c.row5 ? SSN_PROMPT.substr(0, 54) + c.ssn + "." : std::string(64, ' '))
            << c.what;
        // The prompt has 22 characters, so the answer is in column 24. It reads Y even after an
        // "x", and modes outside 0 to 3 show this row too.
        EXPECT_EQ(cells_text(TITLE, 7, 1, 24), CONFIRM_PROMPT + " Y") << c.what;
    }
}

TEST_F(identify, mode_3_asks_nothing_and_draws_nothing) {
    show_page(1);
    // Taken after show_page, so that any later change could only come from identify_candidate.
    uint32_t generation = video.generation;
    EXPECT_EQ(identify_with(3, ""), 0);
    // Mode 3 still blanks the left-over entries although it asks for nothing.
    EXPECT_EQ(std::string(candidate.name), NO_NAME);
    EXPECT_EQ(std::string(candidate.ssn), NO_SSN);
    EXPECT_EQ(video.generation, generation);
    EXPECT_EQ(video.visible_page, 1);
}

// Each prompt appears when its turn comes, in its colours, with the field
// blank and the cursor on the field's first cell.
TEST_F(identify, form_while_the_name_is_edited) {
    // Row 10 is not used by the form, so this text vanishes only if the whole page is cleared.
    write_at(TITLE, 7, 0, 10, 1, "old screen");
    ASSERT_EQ(identify_with(0, ""), WAITING);
    EXPECT_EQ(video.visible_page, TITLE);
    EXPECT_EQ(row_text(TITLE, 3), NAME_PROMPT + std::string(35, ' '));
    // The field, columns 25 to 44, is light grey; the prompt before it and the full stop in column
    // 45 are bright white.
    for (int c = 1; c <= 45; ++c)
        EXPECT_EQ(attr_at(TITLE, 3, c), c >= 25 && c <= 44 ? 0x07 : 0x0F) << c;
    EXPECT_EQ(row_text(TITLE, 5), std::string(80, ' '));
    EXPECT_EQ(row_text(TITLE, 7), std::string(80, ' '));
    EXPECT_EQ(row_text(TITLE, 10), std::string(80, ' '));
    EXPECT_EQ(video.cursor[TITLE].row, 3);
    EXPECT_EQ(video.cursor[TITLE].col, 25);
    EXPECT_EQ(std::string(candidate.name), NO_NAME); // the previous run's entry is gone
}

TEST_F(identify, incomplete_number_is_wiped_before_the_next_edit) {
    // Eight digits and Enter do not pass, so the script runs out in a second edit of the number.
    ASSERT_EQ(identify_with(0, "ann" + ENTER + "12345678" + ENTER), WAITING);
    EXPECT_EQ(std::string(candidate.ssn), NO_SSN);
    EXPECT_EQ(row_text(TITLE, 5).substr(0, 64), SSN_PROMPT);
    for (int c = 55; c <= 63; ++c)
        EXPECT_EQ(attr_at(TITLE, 5, c), 0x07) << c;
    // The cursor is back on the first cell of the field, not behind the eighth digit.
    EXPECT_EQ(video.cursor[TITLE].col, 55);
    EXPECT_EQ(row_text(TITLE, 7), std::string(80, ' '));
}

TEST_F(identify, no_at_the_confirmation_brings_the_form_back_with_the_entries) {
    // The "n" replaces the Y at the confirmation, and its Enter sends the form back to the name.
    std::string first_pass = "ann" + ENTER + "123456789" + ENTER + "n" + ENTER;
    ASSERT_EQ(identify_with(0, first_pass), WAITING);
    EXPECT_EQ(row_text(TITLE, 3).substr(0, 45), NAME_PROMPT.substr(0, 24) + padded("ANN") + ".");
    EXPECT_EQ(row_text(TITLE, 5), std::string(80, ' ')); // drawn again when its turn comes
    EXPECT_EQ(row_text(TITLE, 7), std::string(80, ' '));
    EXPECT_EQ(video.cursor[TITLE].col, 25);

    // Correct the name, keep the number, confirm.
    SetUp();
    // END and RIGHT take the cursor just behind "ANN", so the "e" lands in the fourth cell. The
    // three Enters then accept the name, the unchanged number and the Y.
    ASSERT_EQ(identify_with(0, first_pass + END + RIGHT + "e" + ENTER + ENTER + ENTER), 1);
    EXPECT_EQ(kb_left(), 0u);
    EXPECT_EQ(std::string(candidate.name), padded("ANNE"));
    EXPECT_EQ(std::string(candidate.ssn), "123456789");
}

// Only the first `length` characters count; 0 means the whole string.
TEST(identify_text_tests, has_text_and_has_non_digit) {
    // In "        x" with length 8 the x is the ninth character and does not count. A blank counts
    // as a non-digit, so "12345678 " with length 9 is an incomplete number, while "12345678x" with
    // length 8 has digits only.
    struct {
        const char* text;
        int16_t length;
        int16_t text_result, non_digit_result;
    } cases[] = {
        {"", 0, 0, 0},          {"        ", 0, 0, 1},  {"       x", 0, 1, 1},
        {"        x", 8, 0, 1}, {"AB      ", 8, 1, 1},  {"123456789", 9, 1, 0},
        {"12345678 ", 9, 1, 1}, {"12345678x", 8, 1, 0}, {" 23456789", 9, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_text(c.text, c.length), c.text_result) << "'" << c.text << "' " << c.length;
        if (c.length > 0) {
            EXPECT_EQ(has_non_digit(c.text, c.length), c.non_digit_result)
                << "'" << c.text << "' " << c.length;
        }
    }
}

} // namespace
