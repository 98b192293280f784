// The panel table against the parameter catalogue: every number exists and
// edits the byte the table names, every patch parameter is on a panel, and
// the short titles match the labels they stand for.
#include "PanelTable.h"

#include "MatrixParameterInfo.h"
#include "MatrixProtocol.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace panels;

// Cross-checks the rows of the panel table with the parameter catalogue in both directions, then
// pins layout, captions and widths to literal values. Rows lead to the catalogue through their
// number, looked up among the entries of kind 0; an unknown number yields null, which the first
// test asserts against before it reads the entry. A second pass collects the numbers the rows
// cover and looks for catalogue entries left out. The remaining tests fetch panels by title, so
// renaming a panel in the table breaks them too. No state is shared between the tests, and they
// can run in any order.
const MatrixParameterInfo* catalogueEntry(std::int64_t number) {
    for (const MatrixParameterInfo& p : MatrixProtocol::parameters())
        if (p.kind() == 0 && p.number() == number) return &p;
    return nullptr;
}

// Keeps table order and repeated captions, so VCF yields PRESSURE twice. Rows without a caption
// are dropped, so adding one does not disturb the expected lists below.
std::vector<std::string> captionsOf(const PanelSpec& panel) {
    std::vector<std::string> out;
    for (const Row& r : panel.rows)
        if (!r.caption.empty()) out.emplace_back(r.caption);
    return out;
}

// Titles must match exactly. An unknown one throws instead of returning null, so callers can chain
// .rows without a check and the test fails with the missing title in its message.
const PanelSpec& panelTitled(std::string_view title) {
    for (const PanelSpec& p : panelTable())
        if (p.title == title) return p;
    throw std::runtime_error("no panel " + std::string(title));
}

TEST(PanelTable, EveryNumberEditsTheNamedByte) {
    for (const PanelSpec& panel : panelTable()) {
        for (const Row& r : panel.rows) {
            const std::string where = std::string(panel.title) + " / " + std::string(r.caption);
            // A negative number marks a row that edits no single parameter. Only these three
            // control kinds may have one, and the lookups below are skipped for them.
            if (r.number < 0) {
                EXPECT_TRUE(r.control == Control::caption || r.control == Control::matrix ||
                            r.control == Control::stereoRows)
                    << where;
                continue;
            }
            // An envelope row names just its first parameter and stands for five consecutive ones,
            // in the catalogue's numbers and in the patch bytes alike. With number n and byte b,
            // the fifth must be n + 4 at byte b + 4.
            const int count = r.control == Control::envelope ? 5 : 1;
            for (int i = 0; i < count; ++i) {
                const MatrixParameterInfo* p = catalogueEntry(r.number + i);
                // Stops the whole test at the first unknown number, since the lines after it
                // dereference the entry. The title and short-title checks further down rely on
                // this for r.number.
                ASSERT_NE(p, nullptr) << where << " number " << r.number + i;
                EXPECT_EQ(p->byte(), r.byte + i) << where << " number " << r.number + i;
                if (r.control == Control::envelope) {
                    EXPECT_EQ(p->minValue(), 0) << where;
                    EXPECT_EQ(p->maxValue(), 63) << where;
                }
            }
            // A wave row edits two parameters: the one in number, checked above, and a second one
            // in enableNumber whose byte is checked here.
            if (r.control == Control::waveRow) {
                const MatrixParameterInfo* enable = catalogueEntry(r.enableNumber);
                ASSERT_NE(enable, nullptr) << where;
                EXPECT_EQ(enable->byte(), r.enableByte) << where;
            }
            if (r.control == Control::bitToggle || r.control == Control::bitSwitch ||
                r.control == Control::waveRow) {
                // The bit belongs to the enable parameter on a wave row and to the row's own
                // parameter on the other two kinds. Both entries were asserted non-null earlier in
                // this pass.
                const MatrixParameterInfo* p =
                    catalogueEntry(r.control == Control::waveRow ? r.enableNumber : r.number);
                EXPECT_GE(r.bit, 0) << where;
                // The bit's own value must fit the parameter's range: with a maximum of 3, bits 0
                // and 1 pass (1 and 2), while bit 2 gives 4 and fails.
                EXPECT_LE(std::int64_t{1} << r.bit, p->maxValue()) << where << ": bit beyond range";
            }
            if (!r.shortTitles.empty()) {
                const MatrixParameterInfo* p = catalogueEntry(r.number);
                // One title per value, both ends included: a range of 0 to 3 needs four titles.
                EXPECT_EQ(static_cast<std::int64_t>(r.shortTitles.size()),
                          p->maxValue() - p->minValue() + 1)
                    << where;
            }
            // A pop-up without short titles has to get its texts from the catalogue's labels, so
            // these must exist.
            if (r.control == Control::popup && r.shortTitles.empty()) {
                EXPECT_TRUE(catalogueEntry(r.number)->labels().has_value()) << where;
            }
        }
    }
}

TEST(PanelTable, EveryPatchParameterIsOnAPanel) {
    std::set<std::int64_t> shown;
    for (const PanelSpec& panel : panelTable())
        for (const Row& r : panel.rows) {
            const int count = r.control == Control::envelope ? 5 : 1;
            // The number test in the loop condition makes rows with a negative number add nothing.
            // Envelopes add all five of their numbers, otherwise four of them would be reported as
            // absent.
            for (int i = 0; i < count && r.number >= 0; ++i)
                shown.insert(r.number + i);
            // Counted separately, because a wave row's second parameter may appear in no row's
            // number.
            if (r.enableNumber >= 0) shown.insert(r.enableNumber);
        }
    for (const MatrixParameterInfo& p : MatrixProtocol::parameters())
        if (p.kind() == 0) {
            EXPECT_TRUE(shown.contains(p.number())) << p.number() << " " << p.name();
        }
}

TEST(PanelTable, ColumnsPanelsAndCaptions) {
    std::vector<std::pair<int, std::string>> layout;
    for (const PanelSpec& p : panelTable())
        layout.emplace_back(p.column, std::string(p.title));
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "DCO 1"},          {1, "SYNC"},         {1, "DCO 2"},       {1, "MATRIX"},
        {2, "MIXER"},          {2, "VCF"},          {2, "VCA"},         {2, "RAMP 1 | LFO 1"},
        {2, "RAMP 2 | LFO 2"}, {2, "COMMON"},       {3, "ENV 1 | VCF"}, {3, "ENV 2 | VCA"},
        {3, "ENV 3 | FM"},     {4, "LFO 1 | FREQ"}, {4, "LFO 2 | PW"},  {4, "TRACKER"},
    };
    // Compares the sequence as well as the contents, so moving a panel within its column, or
    // adding one, needs a change here.
    EXPECT_EQ(layout, expected);

    using Captions = std::vector<std::string>;
    const std::map<std::string, Captions> captions = {
        {"DCO 1",
         {"FREQUENCY", "LFO-1 FM", "LFO-2 PWM", "CLICK", "FREQ MOD.", "Pitchbend", "Vibrato",
          "Porta"}},
        {"DCO 2",
         {"FREQUENCY", "DETUNE", "LFO-1 FM", "LFO-2 PWM", "NOISE", "CLICK", "FREQ MOD.",
          "Pitchbend", "Vibrato", "Porta", "Keyboard"}},
        {"MIXER", {"DCO-2", "DCO-1"}},
        {"VCF",
         {"FREQUENCY", "ENV-1", "PRESSURE", "RESONANCE", "FM FROM DCO-2", "AMOUNT", "ENV-3",
          "PRESSURE", "FREQ MOD.", "Pitchbend", "Vibrato", "Porta", "Keyboard"}},
        {"VCA", {"VOLUME", "VELOCITY", "ENV-2"}},
        {"RAMP 2 | LFO 2", {"TIME"}},
        {"COMMON", {"KEY MODE", "LEGATO", "PORTA TIME", "VELOCITY", "LAG MODE"}},
        {"ENV 3 | FM", {"AMP", "VELOCITY", "TRIGGER", "MODE", "LFO-1"}},
        {"LFO 1 | FREQ",
         {"SPEED", "PRESSURE", "TRIGGER", "TRIG. PHASE", "WAVE SHAPE", "LAG", "S & H SOURCE", "AMP",
          "RAMP-1"}},
        {"LFO 2 | PW",
         {"SPEED", "KEYBOARD", "TRIGGER", "TRIG. PHASE", "WAVE SHAPE", "LAG", "S & H SOURCE", "AMP",
          "RAMP-2"}},
        {"TRACKER", {"IN 0", "IN 15", "IN 31", "IN 47", "IN 63", "SOURCE"}},
    };
    // Covers only the panels listed in the map; SYNC, for one, is checked by its short titles in
    // the next test.
    for (const auto& [title, expectedCaptions] : captions)
        EXPECT_EQ(captionsOf(panelTitled(title)), expectedCaptions) << title;
}

TEST(PanelTable, EnvelopePopupsAreWideAndRampAndKeyModeUseShortTitles) {
    for (const char* title : {"ENV 1 | VCF", "ENV 2 | VCA", "ENV 3 | FM"})
        for (const Row& r : panelTitled(title).rows)
            if (r.control == Control::popup) {
                EXPECT_FLOAT_EQ(r.width, 158) << title;
            }
    for (const char* title : {"RAMP 1 | LFO 1", "RAMP 2 | LFO 2", "COMMON"})
        for (const Row& r : panelTitled(title).rows)
            if (r.control == Control::popup && r.number != 46) {
                EXPECT_FALSE(r.shortTitles.empty()) << title;
            }
    const Row& sync = panelTitled("SYNC").rows.front();
    // Asserted before the indexing below, which would read past the end of a shorter list.
    ASSERT_EQ(sync.shortTitles.size(), 4u);
    EXPECT_EQ(sync.shortTitles[0], "Off");
    EXPECT_EQ(sync.shortTitles[3], "Hard");
}

// The flexible spaces: CLICK and its switch at the end of the DCO switch
// lines, LAG and its switch at the end of the LFOs' WAVE SHAPE lines, at
// least 4 points after the pop-up.
TEST(PanelTable, FlexibleSpacesPushClickAndLagToTheTrailingEdge) {
    const struct {
        const char* panel;
        std::string_view caption;
        float minimum;
    } cases[] = {{"DCO 1", "CLICK", 0},
                 {"DCO 2", "CLICK", 0},
                 {"LFO 1 | FREQ", "LAG", 4},
                 {"LFO 2 | PW", "LAG", 4}};
    for (const auto& c : cases) {
        int flexible = 0;
        for (const Row& r : panelTitled(c.panel).rows) {
            if (!r.flexibleBefore) continue;
            ++flexible;
            EXPECT_EQ(r.caption, c.caption) << c.panel;
            EXPECT_FLOAT_EQ(r.flexibleMinimum, c.minimum) << c.panel;
        }
        // The count catches a panel that lost its flexible space, for which the checks inside the
        // loop would never run.
        EXPECT_EQ(flexible, 1) << c.panel;
    }
}

} // namespace
