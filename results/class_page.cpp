// Writing the class page. The figures of each question are the texts the
// table prints (facility_text, discrimination_text, upper_lower_text and
// flag_of), so the two never disagree. No value breaks inside: a text is
// broken only at its blanks, each word kept whole, and a table wider than the
// screen scrolls; in print the least needed columns are left out. The print
// style keeps a question, a row and the histogram each on one page and leaves
// the paper size to the printer: the page is laid out for the narrower of A4
// and Letter.
#include "results/class_page.h"

#include "questions/judging.h"
#include "report/topics.h"
#include "results/cells.h"
#include "results/class_statistics.h"
#include "results/class_table.h"

#include <algorithm>
#include <cstdio>

namespace {

// Goes into the page's style element as it stands. Its selectors depend on the class names written
// by the functions below, so a name has to change in both places. The header group makes a table's
// heading row repeat on each printed page, and .minor is what print leaves out. The pre-wrap on
// code shows runs of blanks in an answer at their full length, where HTML would otherwise fold
// them into one.
constexpr const char* STYLE = R"(
:root { color-scheme: light; }
body { font: 11pt/1.35 sans-serif; color: #111; background: #fff; margin: 1.5em auto;
  max-width: 48em; padding: 0 1em; }
h1 { font-size: 1.5em; margin: 0 0 .2em; }
p.made { margin: 0 0 .8em; color: #444; }
h2 { font-size: 1.2em; margin: 1.5em 0 .5em; border-bottom: 1px solid #888;
  break-after: avoid; page-break-after: avoid; }
dl.figures { display: grid; grid-template-columns: max-content max-content; gap: .1em 1.5em;
  margin: 0; }
dl.figures dt { font-weight: bold; }
dl.figures dd { margin: 0; font-variant-numeric: tabular-nums; }
figure { margin: 0; break-inside: avoid; page-break-inside: avoid; }
svg.histogram { width: 100%; max-width: 40em; height: auto; display: block; }
svg.histogram .bar { fill: #3b6ea8; }
svg.histogram text { font: 11px sans-serif; fill: #111; }
.item { display: grid; grid-template-columns: 2.2em 1fr; gap: 0 .5em; padding: .4em 0;
  border-bottom: 1px solid #ddd; break-inside: avoid; page-break-inside: avoid; }
.item .q { font-weight: bold; text-align: right; }
.item .command { font-family: monospace; margin-left: .5em; }
.item svg.facility-bar { width: 100%; max-width: 30em; height: .7em; display: block;
  margin: .2em 0; }
.item svg.facility-bar .track { fill: #e4e4e4; }
.item svg.facility-bar .fill { fill: #3b6ea8; }
.item .numbers span { margin-right: 1.2em; white-space: nowrap; }
.item .flag { color: #8a1c00; font-weight: bold; }
.item ol { margin: .2em 0 0; padding-left: 1.5em; }
.item details { margin-top: .2em; }
code { font-family: monospace; white-space: pre-wrap; }
.w { white-space: nowrap; }
.scroll { overflow-x: auto; max-width: 100%; }
table { border-collapse: collapse; }
table.takers { width: 100%; table-layout: auto; }
table th, table td { text-align: left; padding: .15em .6em .15em 0;
  border-bottom: 1px solid #ddd; vertical-align: top; overflow-wrap: normal;
  word-break: normal; hyphens: manual; }
table .count { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
table .nowrap { white-space: nowrap; }
table tr { break-inside: avoid; page-break-inside: avoid; }
table thead { display: table-header-group; }
@media print {
  @page { margin: 15mm; }
  body { font-size: 9.5pt; max-width: none; margin: 0; padding: 0; }
  table.takers { font-size: 8.5pt; }
  .scroll { overflow: visible; }
  table .minor { display: none; }
  svg .bar, svg .fill, svg .track { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)";

std::string number_text(int64_t n) {
    return std::to_string(n);
}

// `raw` as HTML whose words (the runs between blanks) never break inside.
std::string words_html(const std::string& raw) {
    // Each blank is copied outside the spans, so "a  b" gives a span, two blanks and a span, and
    // the line can break only there. Splitting before escaping cannot cut a letter in two, because
    // no byte of a longer UTF-8 letter equals a blank.
    std::string out;
    size_t at = 0;
    while (at < raw.size()) {
        size_t blank = raw.find(' ', at);
        if (blank == std::string::npos)
            blank = raw.size();
        // Skipped when two blanks meet or the text begins with one; otherwise an empty span would
        // be written.
        if (blank > at)
            out += "<span class=\"w\">" + html_text(raw.substr(at, blank - at)) + "</span>";
        if (blank < raw.size())
            out += ' ';
        at = blank + 1;
    }
    return out;
}

// `value` and `term` are put in unescaped, so text that comes from a report or a folder name must
// go through html_text first. The id has to be unique on the page.
std::string figure(const char* term, const std::string& value, const char* id) {
    return std::string("<dt>") + term + "</dt><dd id=\"" + id + "\">" + value + "</dd>\n";
}

// Totals 0 to 20 as columns, each with its count above it and its total below.
std::string histogram(const item_tally& tally) {
    constexpr int SLOT = 30;
    constexpr int PLOT = 150; // the height of the tallest column
    constexpr int TOP = 20;
    // One slot for each total from 0 to 20: 21 slots of 30 make a drawing 630 wide. The height is
    // 20 + 150 + 36 = 206, the last 36 for the totals and the caption below the base line.
    const int width = SLOT * (QUESTION_COUNT + 1);
    const int height = TOP + PLOT + 36;
    int32_t most = *std::max_element(std::begin(tally.distribution), std::end(tally.distribution));
    std::string out = "<figure>\n<svg class=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" "
                      "viewBox=\"0 0 " +
                      number_text(width) + " " + number_text(height) +
                      "\" role=\"img\" aria-labelledby=\"histogram-title\">\n"
                      "<title id=\"histogram-title\">Test takers by total</title>\n";
    out += "<line x1=\"0\" y1=\"" + number_text(TOP + PLOT) + "\" x2=\"" + number_text(width) +
           "\" y2=\"" + number_text(TOP + PLOT) + "\" stroke=\"#888\"/>\n";
    for (int t = 0; t <= QUESTION_COUNT; ++t) {
        int32_t count = tally.distribution[t];
        // Scaled to the commonest total, which gets the full 150: with 7 as the largest count, a
        // count of 3 gives 450 / 7 = 64. The product is taken in 64 bits so a large count cannot
        // overflow it, and with no takers the division by zero is avoided.
        int h = most == 0 ? 0 : static_cast<int>(int64_t{count} * PLOT / most);
        // A count of 1 beside one of 200 would round down to no height at all; it keeps a line one
        // unit high, so that a total somebody reached is never drawn as empty.
        if (count > 0 && h == 0)
            h = 1;
        int x = t * SLOT;
        int centre = x + SLOT / 2;
        // The group is written for a count of 0 too, so each total has its data attributes and its
        // label even where no column stands.
        out +=
            "<g data-total=\"" + number_text(t) + "\" data-count=\"" + number_text(count) + "\">";
        // SVG measures y downwards from the top, so a column of height h starts at TOP + PLOT - h
        // to end on the base line. Its count sits 4 units above it, and the tallest column still
        // has TOP = 20 units for that.
        if (count > 0)
            out += "<rect class=\"bar\" x=\"" + number_text(x + 3) + "\" y=\"" +
                   number_text(TOP + PLOT - h) + "\" width=\"" + number_text(SLOT - 6) +
                   "\" height=\"" + number_text(h) + "\"/><text x=\"" + number_text(centre) +
                   "\" y=\"" + number_text(TOP + PLOT - h - 4) + "\" text-anchor=\"middle\">" +
                   number_text(count) + "</text>";
        out += "<text x=\"" + number_text(centre) + "\" y=\"" + number_text(TOP + PLOT + 16) +
               "\" text-anchor=\"middle\">" + number_text(t) + "</text></g>\n";
    }
    out += "<text x=\"" + number_text(width / 2) + "\" y=\"" + number_text(height - 2) +
           "\" text-anchor=\"middle\">Total right (of 20)</text>\n</svg>\n"
           "<figcaption>Test takers by their total.</figcaption>\n</figure>\n";
    return out;
}

// Every answer given, by count, in a table a reader opens.
std::string response_table(const item_tally& tally, int q) {
    const std::vector<response_count> responses = responses_of(tally, q);
    std::string out = "<details><summary>Every answer (" +
                      number_text(static_cast<int64_t>(responses.size())) +
                      ")</summary>\n<div class=\"scroll\"><table class=\"responses\"><thead><tr>"
                      "<th>Answer</th><th class=\"count\">Count</th><th>Right</th></tr></thead>"
                      "<tbody>\n";
    // An empty text stands for no answer and gets words of its own in place of an empty code
    // element, outside the code font so that it cannot be taken for something typed.
    for (const response_count& r : responses)
        out += "<tr><td>" +
               (r.text.empty() ? std::string("<em>no answer</em>")
                               : "<code>" + words_html(r.text) + "</code>") +
               "</td><td class=\"count\">" + number_text(r.count) + "</td><td>" +
               (r.right ? "right" : "wrong") + "</td></tr>\n";
    return out + "</tbody></table></div></details>\n";
}

std::string question_block(const item_tally& tally, int q, const flag_thresholds& limits) {
    // `q` counts from 1, while TOPICS and RIGHT_ANSWER_SHOWN count from 0.
    item_figures f = item_figures_of(tally, q);
    const topic_entry& topic = TOPICS[q - 1];
    char share[16];
    // The bar's drawing is 100 units wide, so the percentage serves directly as the width of the
    // filled part: a facility of 0.625 gives "62.5".
    std::snprintf(share, sizeof share, "%.1f", f.facility * 100.0);
    std::string out = "<div class=\"item\" id=\"q" + number_text(q) + "\">\n<div class=\"q\">" +
                      number_text(q) + "</div>\n<div>\n<div class=\"title\">" +
                      html_text(topic.topic) + "<span class=\"command\">" +
                      html_text(topic.command) + "</span>" + (topic.advanced ? " (advanced)" : "") +
                      "</div>\n";
    const std::string right = RIGHT_ANSWER_SHOWN[q - 1];
    // Question 17 tests a key and not a typed command, so its right answer is set as ordinary
    // prose and the others in the code font.
    out += "<div class=\"right\">Right answer: " +
           (q == 17 ? html_text(right) : "<code>" + words_html(right) + "</code>") + "</div>\n";
    const std::string flag = flag_of(f, limits);
    if (!flag.empty())
        out += "<div class=\"flag\">To look at: " + html_text(flag) + "</div>\n";
    // With preserveAspectRatio off, the 100 by 10 drawing stretches to whatever width and height
    // the style gives it, and the filled share stays in proportion.
    out += "<svg class=\"facility-bar\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 "
           "10\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"facility " +
           facility_text(f) +
           "\"><rect class=\"track\" width=\"100\" height=\"10\"/><rect class=\"fill\" "
           "width=\"" +
           share + "\" height=\"10\"/></svg>\n";
    out += "<div class=\"numbers\"><span>Passed <b class=\"passed\">" + number_text(f.passed) +
           "</b> of " + number_text(f.takers) + "</span><span>Facility <b class=\"facility\">" +
           facility_text(f) + "</b></span><span>Discrimination <b class=\"discrimination\">" +
           discrimination_text(f) + "</b></span><span>Upper-lower <b class=\"upper-lower\">" +
           upper_lower_text(f) + "</b></span><span>No answer <b class=\"no-answer\">" +
           number_text(f.no_answer) + "</b></span></div>\n";
    // The first entry decides whether the list is written at all, so this relies on the filled
    // entries coming before the empty ones. Empty entries after it are skipped one by one.
    if (!f.wrong[0].text.empty()) {
        out += "<ol class=\"wrong\" aria-label=\"most common wrong answers\">";
        for (const wrong_answer& w : f.wrong)
            if (!w.text.empty())
                out += "<li><code>" + html_text(w.text) + "</code> <span class=\"count\">(" +
                       number_text(w.count) + ")</span></li>";
        out += "</ol>\n";
    }
    // The table of answers goes inside the second column; the two closing tags end that column and
    // then the item.
    return out + response_table(tally, q) + "</div>\n</div>\n";
}

// What the table marks with a letter, in words.
std::string note_words(const taker_record& r) {
    // A missing taker has no report to remark on, so none of the other notes is looked at.
    if (r.status == record_status::missing)
        return "missing";
    std::string note;
    // Puts a comma before every note but the first. An edited retake reads "edited, re-marked,
    // retake, not counted".
    auto add = [&note](const char* word) {
        note += (note.empty() ? "" : ", ") + std::string(word);
    };
    if (r.edited != 0)
        add("edited, re-marked");
    if (r.status == record_status::retake)
        add("retake, not counted");
    if (r.status == record_status::other_account)
        add("another account's, not counted");
    // The trust marks are separate bits, so several can be noted for one report, beside whatever
    // its status says.
    if ((r.trust & TRUST_OTHER_ACCOUNT) != 0)
        add("saved by another account than the roster gives");
    if ((r.trust & TRUST_NOT_LOGGED) != 0)
        add("not in the submission log");
    if ((r.trust & TRUST_CHANGED) != 0)
        add("changed since it was submitted");
    // Only 0 means absent from the roster. A negative value, which class_section takes as no
    // roster in use, gets no note.
    if (r.on_roster == 0)
        add("not on the roster");
    return note;
}

// `extra` is added inside the class attribute and so needs its leading blank: " minor" gives
// class="count minor". A missing taker gets an empty cell, not a 0, and the cell itself is still
// written to keep the columns in line.
std::string count_cell(bool missing, int16_t passed, int count, const char* extra = "") {
    return std::string("<td class=\"count") + extra + "\">" +
           (missing ? "" : count_and_percent(passed, count)) + "</td>";
}

// The nine cells must keep the order of the heading row in write_class_page. The two marked minor
// there are the same two here, so that print drops heading and cells together.
std::string taker_row(const taker_record& r) {
    bool missing = r.status == record_status::missing;
    return "<tr><td class=\"name\">" + words_html(shown_name(r)) + "</td><td class=\"nowrap\">" +
           html_text(r.account) + "</td><td class=\"nowrap\">" + html_text(r.number) + "</td>" +
           count_cell(missing, r.total, QUESTION_COUNT) +
           count_cell(missing, r.basic, BASIC_QUESTION_COUNT, " minor") +
           count_cell(missing, r.advanced, ADVANCED_QUESTION_COUNT, " minor") +
           "<td class=\"nowrap\">" + html_text(r.date) + "</td><td>" + words_html(note_words(r)) +
           "</td><td class=\"file\">" + words_html(r.file) + "</td></tr>\n";
}

// Empty when the time cannot be converted. Time 0 is formatted like any other, whereas
// taken_minute treats it as no report.
std::string local_minute(std::time_t when) {
    char text[32] = "";
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// The heading and the class's figures.
std::string class_section(const std::vector<taker_record>& records, const item_tally& tally,
                          const page_heading& heading) {
    const class_figures figures = figure_class(records, tally);
    const total_figures& t = figures.totals;
    bool roster = false;
    // One record with a roster answer, yes or no, shows that a roster was in use. Without one the
    // missing figure is left out, since a 0 there would read as if nobody were absent.
    for (const taker_record& r : records)
        roster = roster || r.on_roster >= 0;
    std::string out = "<h1>Class results: <span id=\"folder\">" + words_html(heading.folder) +
                      "</span></h1>\n<p class=\"made\">Made <span id=\"made\">" +
                      local_minute(heading.made) + "</span></p>\n";
    out += "<section>\n<h2>The class</h2>\n<dl class=\"figures\">\n";
    out += figure("Test takers", number_text(t.takers), "takers");
    if (roster)
        out += figure("Missing from the roster", number_text(figures.missing), "missing");
    out += figure("Retakes, not counted", number_text(figures.retakes), "retakes");
    out += figure("Lowest total", number_text(t.lowest), "lowest");
    out += figure("Highest total", number_text(t.highest), "highest");
    out += figure("Mean total", tenths_text(t.mean_tenths), "mean");
    out += figure("Median total", tenths_text(t.median_tenths), "median");
    out += figure("Standard deviation", tenths_text(t.deviation_tenths), "deviation");
    out += figure("Skewness", skewness_text(tally), "skewness");
    out += figure("KR-20", kr20_text(tally), "kr20");
    out += figure("SEM", sem_text(tally), "sem");
    return out + "</dl>\n</section>\n";
}

} // namespace

// Quotes are escaped as well as angle brackets, so the result can stand in an attribute or between
// tags. UTF-8 letters are kept whatever the terminal's locale, which fits the charset the page
// declares.
std::string html_text(const std::string& raw) {
    return page_text(raw);
}

void write_class_page(output_file& page, const std::vector<taker_record>& records,
                      const item_tally& tally, const flag_thresholds& limits,
                      const page_heading& heading) {
    // The policy lets the page use its own inline style and load nothing, so it has to stay
    // complete in itself: a script, font or image added later would be blocked until the policy
    // changes too. The folder goes into the title through html_text and not words_html, because a
    // title holds plain text and span tags would show as written.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; img-src 'none'; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"generator\" content=\"tarvik-results " TARVIK_VERSION "\">\n"
        "<title>Class results: " +
        html_text(heading.folder) + "</title>\n<style>";
    out += STYLE;
    out += "</style>\n</head>\n<body>\n";
    out += class_section(records, tally, heading);
    out += "<section>\n<h2>Totals</h2>\n" + histogram(tally) + "</section>\n";

    out += "<section>\n<h2>Questions</h2>\n";
    // Runs from 1 to 20, the numbering question_block expects and shows.
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        out += question_block(tally, q, limits);
    out += "</section>\n";

    out += "<section>\n<h2>Test takers</h2>\n<div class=\"scroll\"><table class=\"takers\">\n"
           "<thead><tr><th>Name</th><th>Account</th><th>Number</th><th class=\"count\">Total</th>"
           "<th class=\"count minor\">Basic</th><th class=\"count minor\">Advanced</th>"
           "<th>Taken</th><th>Note</th><th>File</th></tr></thead>\n<tbody>\n";
    // The head, the figures, the histogram and the questions go out in one piece before the first
    // row, so the rows land inside the table body opened just above.
    put_output(page, out);
    // Row by row, as the table is written: the page is never whole in memory.
    for (const taker_record& r : records)
        put_output(page, taker_row(r));
    // Closes what was opened before the rows, innermost first. It is written for an empty class
    // too, which leaves a table with only its headings.
    put_output(page, "</tbody>\n</table></div>\n</section>\n</body>\n</html>\n");
}
