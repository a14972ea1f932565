// Writing the gradebook CSV from the class's records.
#include "results/gradebook.h"

#include "report/topics.h"
#include "results/cells.h"

namespace {

// Indexed by the enum's value, so the words must stay in the order of grade_status; a new status
// needs its word here too.
const char* grade_status_word(grade_status s) {
    static const char* const WORDS[] = {"counted", "missing", "flagged"};
    return WORDS[static_cast<int>(s)];
}

} // namespace

// Missing is tested first, so a missing record stays missing whatever its marks say.
grade_status grade_status_of(const taker_record& r) {
    if (r.status == record_status::missing)
        return grade_status::missing;
    // Edited: by its verdicts, or against the submission log (changed since
    // it was saved, or never saved through it).
    if (r.edited != 0 || r.trust != 0 || r.status == record_status::other_account)
        return grade_status::flagged;
    return grade_status::counted;
}

// Rows keep the order of `records`; a retake gets none.
void write_gradebook(output_file& out, const std::vector<taker_record>& records) {
    put_output(out, "account,number,name,points,max_points,percent,status\r\n");
    for (const taker_record& r : records) {
        if (r.status == record_status::retake)
            continue;
        const grade_status status = grade_status_of(r);
        // A flagged row keeps its points and percent. A missing one leaves both empty, not 0, so
        // it can't be read as a score of zero: its row ends in ",,", the maximum, ",,missing".
        const bool graded = status != grade_status::missing;
        const std::string points = graded ? std::to_string(r.total) : "";
        const std::string percent =
            graded ? std::to_string(whole_percent(r.total, QUESTION_COUNT)) : "";
        // Only the three text fields can hold a comma or quote; the rest are numbers and fixed
        // words.
        std::string line = csv_cell(r.account);
        line.append(",").append(csv_cell(r.number)).append(",").append(csv_cell(r.name));
        line.append(",").append(points).append(",").append(std::to_string(QUESTION_COUNT));
        line.append(",").append(percent).append(",").append(grade_status_word(status));
        line.append("\r\n");
        put_output(out, line);
    }
}
