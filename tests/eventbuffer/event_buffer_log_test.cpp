/*
 * Tests the event buffer window logic in layers. EventKindSwitches decides which text classes are
 * listed. EventBufferLines builds rows from a FakeLineSource, keeping only listed records, and
 * reports the scroll row for a time. EventBufferLog adds the top row, the visible rows, the
 * selection and finding on top of those lines. A find runs either at once or in slices through
 * BeginFind and ContinueFind. The slice path must end on the same selection and top row as the
 * direct path, and a refill makes a find that is under way stale.
 */
#include <gtest/gtest.h>

#include "fake_line_source.h"
#include "viewer/eventbuffer/event_buffer_log.h"

namespace kvo {
namespace {

using eventbuffer_test::FakeLineSource;
using eventbuffer_test::FakeRow;

// --- Switches ---

TEST(EventSwitchesTest, EachSwitchListsItsClass) {
    // Each switch starts on; turning it off must hide exactly its own text class, and TextClassOf
    // must name that same class.
    const struct {
        EventKindSwitch which;
        int32_t textClass;
    } cases[] = {
        {EventKindSwitch::kTask, 1},   {EventKindSwitch::kLsr, 2},     {EventKindSwitch::kIsr, 3},
        {EventKindSwitch::kSsr, 8},    {EventKindSwitch::kPortal, 13}, {EventKindSwitch::kError, 6},
        {EventKindSwitch::kInvoke, 9}, {EventKindSwitch::kUser, 4},
    };
    for (const auto& c : cases) {
        EventKindSwitches s;
        EXPECT_TRUE(s.Lists(c.textClass));
        s.Toggle(c.which);
        EXPECT_FALSE(s.Lists(c.textClass)) << c.textClass;
        EXPECT_EQ(EventKindSwitches::TextClassOf(c.which), c.textClass);
    }
    // Classes 0, 5 and 10 belong to no switch, so they stay unlisted even with every switch on.
    EventKindSwitches s;
    EXPECT_FALSE(s.Lists(10));  // invalid record, end of data
    EXPECT_FALSE(s.Lists(0));
    EXPECT_FALSE(s.Lists(5));
}

// The all flag is sticky: it changes only when every switch ends up in the same state, not when a
// single switch moves.
TEST(EventSwitchesTest, AllSwitchFollowsOnlyAtTheExtremes) {
    EventKindSwitches s;
    s.Toggle(EventKindSwitch::kTask);
    EXPECT_TRUE(s.AllOn());  // unchanged while some are on
    s.ToggleAll();           // all off
    EXPECT_FALSE(s.AllOn());
    for (int i = 0; i < kEventKindSwitchCount; ++i)
        EXPECT_FALSE(s.IsOn(static_cast<EventKindSwitch>(i)));
    s.Toggle(EventKindSwitch::kUser);
    EXPECT_FALSE(s.AllOn());  // one on does not press the all button
    // The loop leaves out the last index, which is the switch the kUser toggle already turned on,
    // so every switch ends up on.
    for (int i = 0; i < kEventKindSwitchCount - 1; ++i)
        s.Toggle(static_cast<EventKindSwitch>(i));
    EXPECT_TRUE(s.AllOn());  // every switch on again
    for (int i = 0; i < kEventKindSwitchCount; ++i)
        s.Toggle(static_cast<EventKindSwitch>(i));
    EXPECT_FALSE(s.AllOn());  // switched off one by one
}

// --- Lines ---

TEST(EventBufferLinesTest, EmptyCaptureListsTwoLinesWhateverTheSwitches) {
    // All switches are off, yet an empty capture still yields the blank line and the no-events
    // line; neither line belongs to a record, so RecordOf gives -1.
    FakeLineSource source;
    EventBufferLines lines(source);
    EventKindSwitches s;
    s.ToggleAll();
    lines.Refill(s, 0.0);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Text(0), " ");
    EXPECT_EQ(lines.Text(1), kNoEventsLine2);
    EXPECT_EQ(lines.Line(1, true).colour, colors::kBlack);
    EXPECT_EQ(lines.Line(1, true).textClass, 6);
    EXPECT_EQ(lines.RecordOf(0), -1);
    EXPECT_EQ(EventBufferLines::ListingText(source, s),
              std::string(" \r\n") + kNoEventsLine2 + "\r\n");
}

// Refill only counts the listed records; formatted staying at 0 shows that no line text is built
// until asked for.
TEST(EventBufferLinesTest, RefillSkipsUnlistedClassesAndFormatsNothing) {
    FakeLineSource source = FakeLineSource::Cycling(90);  // 10 of each class
    EventBufferLines lines(source);
    EventKindSwitches s;
    lines.Refill(s, 1e7);
    EXPECT_EQ(lines.Count(), 80);  // class 10 never listed
    EXPECT_EQ(source.formatted, 0);
    s.Toggle(EventKindSwitch::kSsr);
    lines.Refill(s, 1e7);
    EXPECT_EQ(lines.Count(), 70);
    for (int32_t r = 0; r < lines.Count(); ++r)
        EXPECT_NE(source.TextClassOf(lines.RecordOf(r)), 8);
}

// The scroll row is the first listed row strictly later than the time: with tasks off, only "b" at
// 0.2 is listed, so 0.15 gives row 0; with all on, 0.25 lands on "c" at row 2; and 5.0 is past
// every row.
TEST(EventBufferLinesTest, ScrollLineIsTheFirstListedLineAfterTheTime) {
    FakeLineSource source({{1, 0.1, "a"}, {8, 0.2, "b"}, {1, 0.3, "c"}, {1, 0.4, "d"}});
    EventBufferLines lines(source);
    EventKindSwitches s;
    s.Toggle(EventKindSwitch::kTask);
    EXPECT_EQ(lines.Refill(s, 0.15), 0);  // "b" at row 0
    s.Toggle(EventKindSwitch::kTask);
    EXPECT_EQ(lines.Refill(s, 0.25), 2);
    EXPECT_EQ(lines.Refill(s, 5.0), kNoScrollRow);
}

// A capture whose every record is listed keeps no index; the rows must list
// the same records as the index would, whichever record is left out.
TEST(EventBufferLinesTest, RowsListTheSameRecordsWithAndWithoutAnIndex) {
    const struct {
        const char* name;
        std::vector<int32_t> classes;  // 10: never listed
    } cases[] = {
        {"AllListed", {1, 8, 2, 3}},         {"FirstLeftOut", {10, 1, 8, 2}},
        {"MiddleLeftOut", {1, 8, 10, 2, 3}}, {"LastLeftOut", {1, 8, 2, 10}},
        {"OnlyLeftOut", {10, 10}},
    };
    for (const auto& c : cases) {
        std::vector<eventbuffer_test::FakeRow> rows;
        std::vector<int32_t> expected;
        for (std::size_t i = 0; i < c.classes.size(); ++i) {
            rows.push_back({c.classes[i], 0.1 * static_cast<double>(i), std::to_string(i)});
            if (c.classes[i] != 10)
                expected.push_back(static_cast<int32_t>(i));
        }
        // Traced for MiddleLeftOut: the kept records 0, 1, 3 and 4 have times 0, 0.1, 0.3 and 0.4,
        // so the scroll row is 2, which is record 3.
        int32_t scroll = kNoScrollRow;  // the first listed row after 0.15 s
        for (std::size_t r = 0; r < expected.size() && scroll == kNoScrollRow; ++r) {
            if (0.1 * static_cast<double>(expected[r]) > 0.15)
                scroll = static_cast<int32_t>(r);
        }
        FakeLineSource source(std::move(rows));
        EventBufferLines lines(source);
        // Twice: a refill keeps nothing of the one before.
        for (int pass = 0; pass < 2; ++pass) {
            // Default switches are all on, so only class 10 rows are missing from the expected
            // rows.
            EXPECT_EQ(lines.Refill(EventKindSwitches{}, 0.15), scroll) << c.name;
            ASSERT_EQ(lines.Count(), static_cast<int32_t>(expected.size())) << c.name;
            for (std::size_t r = 0; r < expected.size(); ++r) {
                const auto row = static_cast<int32_t>(r);
                EXPECT_EQ(lines.RecordOf(row), expected[r]) << c.name << " row " << r;
                EXPECT_EQ(lines.Text(row), std::to_string(expected[r])) << c.name;
            }
            // A row just past the end must read as no record with empty text, whether or not an
            // index is kept.
            EXPECT_EQ(lines.RecordOf(lines.Count()), -1) << c.name;
            EXPECT_EQ(lines.Text(lines.Count()), "") << c.name;
        }
    }
}

// Colour comes from the class only when asked for; a 300-character line is still coloured, while a
// 301-character one stays black.
TEST(EventBufferLinesTest, ColourOnlyWhenAskedAndShortEnough) {
    FakeLineSource source(
        {{1, 0.0, "short"}, {1, 0.0, std::string(301, 'x')}, {1, 0.0, std::string(300, 'y')}});
    EventBufferLines lines(source);
    lines.Refill(EventKindSwitches{}, 0.0);
    EXPECT_EQ(lines.Line(0, true).colour, (Color{0, 0, 255}));
    EXPECT_EQ(lines.Line(0, false).colour, colors::kBlack);
    EXPECT_EQ(lines.Line(1, true).colour, colors::kBlack);
    EXPECT_EQ(lines.Line(2, true).colour, (Color{0, 0, 255}));
    EXPECT_EQ(lines.Line(3, true).text, "");  // outside the rows
    EXPECT_EQ(lines.Line(-1, true).text, "");
}

// The unlisted class 10 row "end" is skipped, not treated as the end of data, so "two" and "u"
// still follow it.
TEST(EventBufferLinesTest, ListingTextEndsEveryLineWithCrLf) {
    FakeLineSource source({{1, 0.0, "one"}, {10, 0.0, "end"}, {8, 0.0, "two"}, {4, 0.0, "u"}});
    EventKindSwitches s;
    EXPECT_EQ(EventBufferLines::ListingText(source, s), "one\r\ntwo\r\nu\r\n");
    s.Toggle(EventKindSwitch::kUser);
    EXPECT_EQ(EventBufferLines::ListingText(source, s), "one\r\ntwo\r\n");
}

// --- The window's logic ---

class EventBufferLogTest : public ::testing::Test {
  protected:
    // 900 cycling records give 100 per class; with class 10 never listed, a full refill holds 800
    // rows.
    EventBufferLogTest() : source(FakeLineSource::Cycling(900)), log(source) { log.Refill(); }

    FakeLineSource source;
    EventBufferLog log;
};

// Row 322 is an LSR line, so it stays listed while tasks are hidden; the top row must follow that
// record there and back.
TEST_F(EventBufferLogTest, SwitchOffAndOnKeepsTheFirstVisibleEvent) {
    log.SetTopRow(322);
    const int32_t record = log.lines().RecordOf(322);
    ASSERT_EQ(source.TextClassOf(record), 2);  // an LSR line stays listed
    log.ToggleSwitch(EventKindSwitch::kTask);
    EXPECT_EQ(log.lines().RecordOf(log.TopRow()), record);
    log.ToggleSwitch(EventKindSwitch::kTask);
    EXPECT_EQ(log.lines().RecordOf(log.TopRow()), record);
    EXPECT_EQ(log.TopRow(), 322);
}

// When the top record is hidden, the top moves to the next listed record, which here is the very
// next record.
TEST_F(EventBufferLogTest, HiddenTopEventGivesWayToTheNextListedOne) {
    log.SetTopRow(8);  // record 9: a task line (rows skip class 10)
    const int32_t record = log.lines().RecordOf(8);
    ASSERT_EQ(source.TextClassOf(record), 1);
    log.ToggleSwitch(EventKindSwitch::kTask);
    EXPECT_EQ(log.lines().RecordOf(log.TopRow()), record + 1);
}

// ToggleAll turns everything off when the all flag is on, and everything on when it is off. One
// class alone yields 100 rows, and the top row must stay inside them.
TEST_F(EventBufferLogTest, EverySwitchOffEmptiesTheListAndReleasesAll) {
    log.SetTopRow(100);
    log.ToggleAll();
    EXPECT_EQ(log.Count(), 0);
    EXPECT_FALSE(log.switches().AllOn());
    EXPECT_EQ(log.TopRow(), 0);
    log.ToggleSwitch(EventKindSwitch::kError);
    EXPECT_EQ(log.Count(), 100);
    EXPECT_FALSE(log.switches().AllOn());
    EXPECT_TRUE(log.TopRow() >= 0 && log.TopRow() < log.Count());
    log.ToggleAll();  // all was off: everything on
    EXPECT_EQ(log.Count(), 800);
    EXPECT_TRUE(log.switches().AllOn());
}

// The list is emptied and every added line kept in view: a refill ends on
// the last page, whatever the top was.
TEST_F(EventBufferLogTest, RefillEndsOnTheLastPage) {
    // With 20 visible rows, the top lands at 800 − 20 = 780; when every row fits, it lands at 0.
    log.SetVisibleRows(20);
    log.SetTopRow(100);
    log.Refill();
    EXPECT_EQ(log.TopRow(), log.Count() - 20);
    log.SetVisibleRows(5000);  // everything fits
    log.Refill();
    EXPECT_EQ(log.TopRow(), 0);
}

TEST_F(EventBufferLogTest, RefillDropsTheSelection) {
    log.Select(5);
    log.Refill();
    EXPECT_EQ(log.SelectedRow(), -1);
}

// Matching is a substring test, case-blind unless matchCase is set; an empty find matches any
// line.
TEST(LineMatchesTest, CaseRules) {
    const struct {
        const char* line;
        const char* find;
        bool matchCase;
        bool hit;
    } cases[] = {
        {"0.1  Idle   Task   <resume>", "TASK", false, true},
        {"0.1  Idle   Task   <resume>", "TASK", true, false},
        {"0.1  Idle   Task   <resume>", "Task", true, true},
        {"0.1  Idle   Task   <resume>", "resume>", false, true},
        {"abc", "abcd", false, false},
        {"abc", "", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineMatches(c.line, c.find, c.matchCase), c.hit) << c.line << " / " << c.find;
}

// Rows 0, 2 and 5 contain the word task, each spelled in a different case, so the find and case
// rules can be told apart.
class FindTest : public ::testing::Test {
  protected:
    FindTest()
        : source({{1, 0.0, "alpha Task"},
                  {1, 0.1, "beta"},
                  {1, 0.2, "gamma TASK"},
                  {1, 0.3, "delta"},
                  {1, 0.4, "epsilon"},
                  {1, 0.5, "zeta task"}}),
          log(source) {
        log.Refill();
    }
    FakeLineSource source;
    EventBufferLog log;
};

// With nothing selected, the search starts after the top row, so row 0 is reached only after
// wrapping.
TEST_F(FindTest, NextWalksForwardAndWraps) {
    EXPECT_TRUE(log.FindNext("task", false));  // after the top line
    EXPECT_EQ(log.SelectedRow(), 2);
    EXPECT_TRUE(log.FindNext("task", false));
    EXPECT_EQ(log.SelectedRow(), 5);
    EXPECT_TRUE(log.FindNext("task", false));  // wraps to the first line
    EXPECT_EQ(log.SelectedRow(), 0);
}

TEST_F(FindTest, PrevWalksBackwardAndWraps) {
    log.Select(2);
    EXPECT_TRUE(log.FindPrevious("TASK", false));
    EXPECT_EQ(log.SelectedRow(), 0);
    EXPECT_TRUE(log.FindPrevious("TASK", false));  // wraps to the last line
    EXPECT_EQ(log.SelectedRow(), 5);
}

// A search from the only match goes all the way round and selects that match again, which counts
// as a hit.
TEST_F(FindTest, MatchCaseFindsOnlyTheExactSpelling) {
    EXPECT_TRUE(log.FindNext("TASK", true));
    EXPECT_EQ(log.SelectedRow(), 2);
    EXPECT_TRUE(log.FindNext("TASK", true));  // the only one: found again after a full round
    EXPECT_EQ(log.SelectedRow(), 2);
    EXPECT_TRUE(log.FindPrevious("Task", true));
    EXPECT_EQ(log.SelectedRow(), 0);
}

TEST_F(FindTest, MissChangesNothing) {
    log.Select(3);
    EXPECT_FALSE(log.FindNext("omega", false));
    EXPECT_FALSE(log.FindPrevious("omega", false));
    EXPECT_EQ(log.SelectedRow(), 3);
}

// A typed search with one character is ignored. A selection that still matches is kept ("beta"
// holds "ta"); otherwise the search moves on ("tas" reaches "gamma TASK"); and a miss keeps the
// old selection.
TEST_F(FindTest, TypingNeedsTwoCharactersAndKeepsAMatchingSelection) {
    EXPECT_FALSE(log.FindWhileTyping("t", false));
    EXPECT_EQ(log.SelectedRow(), -1);
    EXPECT_TRUE(log.FindNext("t", false));  // Next searches a single character
    EXPECT_EQ(log.SelectedRow(), 1);        // "beta"
    EXPECT_TRUE(log.FindWhileTyping("ta", false));
    EXPECT_EQ(log.SelectedRow(), 1);  // still matches: stays
    EXPECT_TRUE(log.FindWhileTyping("tas", false));
    EXPECT_EQ(log.SelectedRow(), 2);
    EXPECT_FALSE(log.FindWhileTyping("tasx", false));
    EXPECT_EQ(log.SelectedRow(), 2);
}

// A hit already in view leaves the top row alone. A hit further down puts it ten lines below the
// top (40 gives a top of 30). A hit above the top after wrapping becomes the top row itself.
TEST(FindScrollTest, FarHitIsScrolledToTenLinesBelowTheTop) {
    std::vector<FakeRow> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({1, i * 0.1, i == 40 || i == 12 ? "target" : "line"});
    FakeLineSource source(std::move(rows));
    EventBufferLog log(source);
    log.Refill();
    EXPECT_TRUE(log.FindNext("target", true));
    EXPECT_EQ(log.SelectedRow(), 12);
    EXPECT_EQ(log.TopRow(), 0);  // 12 lines below the top: no scroll
    EXPECT_TRUE(log.FindNext("target", true));
    EXPECT_EQ(log.SelectedRow(), 40);
    EXPECT_EQ(log.TopRow(), 30);
    EXPECT_TRUE(log.FindNext("target", true));  // wrapped above the top
    EXPECT_EQ(log.SelectedRow(), 12);
    EXPECT_EQ(log.TopRow(), 12);
}

// A find walked in slices ends on the line the find at once ends on, and
// shows it the same way; a miss changes nothing.
TEST_F(FindTest, SlicedFindEndsWhereTheFindAtOnceEnds) {
    // Each case gives the find kind, its text and the selection it starts from; each is run at
    // once and in slices of 1, 2 and 5 rows.
    const struct {
        FindKind kind;
        const char* text;
        int32_t selected;
    } cases[] = {
        {FindKind::kNext, "task", -1},    {FindKind::kNext, "task", 5},
        {FindKind::kPrevious, "TASK", 2}, {FindKind::kPrevious, "task", -1},
        {FindKind::kTyped, "ta", 1},      {FindKind::kTyped, "omega", 3},
        {FindKind::kNext, "omega", 3},    {FindKind::kTyped, "t", 4},
    };
    for (const auto& c : cases) {
        for (int32_t budget : {1, 2, 5}) {
            SCOPED_TRACE(std::string(c.text) + " budget " + std::to_string(budget));
            EventBufferLog atOnce(source);
            atOnce.Refill();
            atOnce.Select(c.selected);
            const bool hit = c.kind == FindKind::kNext ? atOnce.FindNext(c.text, false)
                             : c.kind == FindKind::kPrevious
                                 ? atOnce.FindPrevious(c.text, false)
                                 : atOnce.FindWhileTyping(c.text, false);
            log.Refill();
            log.Select(c.selected);
            auto search = log.BeginFind(c.kind, c.text, false);
            // No search object means there is nothing to walk, such as a one-character typed
            // search; the find at once must then miss as well.
            if (!search) {
                EXPECT_FALSE(hit);
                continue;
            }
            int slices = 0;
            LineSearch::State state = LineSearch::State::kRunning;
            // The cap of 100 slices keeps a search that never finishes from hanging the test.
            while (state == LineSearch::State::kRunning && slices < 100) {
                EXPECT_EQ(log.SelectedRow(), c.selected);  // untouched until the end
                state = log.ContinueFind(*search, budget);
                ++slices;
            }
            EXPECT_EQ(state == LineSearch::State::kFound, hit);
            EXPECT_EQ(log.SelectedRow(), atOnce.SelectedRow());
            EXPECT_EQ(log.TopRow(), atOnce.TopRow());
            // Over 6 rows, the slices are at most ceil(6 / budget) + 1: 7 for a budget of 1, 4 for
            // 2, and 3 for 5.
            EXPECT_LE(slices, (6 + budget - 1) / budget + 1);
        }
    }
}

// After the refill, the search must end as not found and leave the selection at 1, even though row
// 2 would match.
TEST_F(FindTest, ARefillMakesAFindUnderWayStale) {
    log.Select(1);
    auto search = log.BeginFind(FindKind::kNext, "task", false);
    ASSERT_TRUE(search);
    log.Refill();
    log.Select(1);
    EXPECT_EQ(log.ContinueFind(*search, 100), LineSearch::State::kNotFound);
    EXPECT_EQ(log.SelectedRow(), 1);
}

}  // namespace
}  // namespace kvo
