// The event listing: the walk, the class switches, colours, the scroll line
// and the text form.

#include "viewer/capture/event_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "in_memory_capture.h"
#include "viewer/capture/event_record.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_trace.h"
#include "viewer/kernel/handle_table.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// Every record built here carries the same SSR id, so service-call text never depends on
// parameters.
EventRecord Rec(uint16_t type, double time, uint32_t handle = 0x10, uint32_t p1 = 0) {
    EventRecord r;
    r.type = type;
    r.time = time;
    r.handle = handle;
    r.p1 = p1;
    r.ssrId = 0x00A4;  // kvo_TaskLock(), no parameters
    return r;
}

class EventListingTest : public ::testing::Test {
  protected:
    EventListingTest()
        : trace(notifier), handles(trace.LiveConfig()), text(trace, handles, nullptr) {
        trace.AdoptCapture(test::WholeCapture(0x520));
        // One record of every text class, plus two that are never listed.
        trace.AdoptRecords({
            Rec(kEventTaskSwitch, 0.1, 0x10, 0x08),  // 1
            Rec(kEventLsrEnter, 0.2, 0, 0x20),       // 2
            Rec(kEventIsrEnter, 0.3, 0, 0x30),       // 3
            Rec(kEventUserEvent, 0.4, 0x10, 0x40),   // 4
            Rec(kEventError, 0.5, 1, 3),             // 6
            Rec(kEventSsrEntry, 0.6),                // 8
            Rec(kEventLsrInvoke, 0.7, 0x10, 0x20),   // 9
            Rec(kEventEmpty, 0.8),                   // 10
            Rec(2, 0.9),                             // 10
            Rec(kEventPortalEntry, 1.0),             // 13
        });
    }

    // Colours are on here, but only the class of each listed line is collected.
    std::vector<int> Classes(const EventSwitches& switches) {
        ListingScroll scroll;
        std::vector<int> out;
        for (const TraceBufferData& d : BuildEventListing(trace, text, switches, true, scroll))
            out.push_back(d.textClass);
        return out;
    }

    RecordingNotifier notifier;
    EventTrace trace;
    HandleTable handles;
    EventText text;
};

TEST_F(EventListingTest, EachSwitchHidesItsClass) {
    // Eight of the ten records are listed; the two class-10 records never are.
    EXPECT_EQ(Classes(EventSwitches{}), (std::vector<int>{1, 2, 3, 4, 6, 8, 9, 13}));
    struct Case {
        const char* name;
        int hidden;
    };
    const Case cases[] = {{"task", 1},  {"lsr", 2}, {"isr", 3},    {"user", 4},
                          {"error", 6}, {"ssr", 8}, {"invoke", 9}, {"portal", 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventSwitches switches;
        ASSERT_TRUE(switches.Set(c.name, false));
        const std::vector<int> classes = Classes(switches);
        // Hiding any one switch leaves seven of the eight listed classes.
        EXPECT_EQ(classes.size(), 7u);
        EXPECT_EQ(std::count(classes.begin(), classes.end(), c.hidden), 0);
    }
    EventSwitches none;
    none.SetAll(false);
    EXPECT_TRUE(Classes(none).empty());
}

TEST(EventSwitchesTest, AllStates) {
    EventSwitches s;
    EXPECT_TRUE(s.AllOn());
    EXPECT_FALSE(s.AllOff());
    // "tasks" is not a switch name, so Set refuses it; "isr" is one.
    EXPECT_FALSE(s.Set("tasks", false));
    EXPECT_TRUE(s.Set("isr", false));
    EXPECT_FALSE(s.AllOn());
    EXPECT_FALSE(s.AllOff());
    s.SetAll(false);
    EXPECT_TRUE(s.AllOff());
    // Class 10 is hidden even when every switch is on, and so is class 0.
    EXPECT_FALSE(s.Shows(10));
    EXPECT_FALSE(EventSwitches{}.Shows(10));
    EXPECT_FALSE(EventSwitches{}.Shows(0));
}

TEST_F(EventListingTest, ColoursFollowTheSetting) {
    ListingScroll scroll;
    const auto coloured = BuildEventListing(trace, text, EventSwitches{}, true, scroll);
    ASSERT_FALSE(coloured.empty());
    for (const TraceBufferData& d : coloured)
        EXPECT_EQ(d.colour, TextClassColour(d.textClass));
    for (const TraceBufferData& d : BuildEventListing(trace, text, EventSwitches{}, false, scroll))
        EXPECT_EQ(d.colour, colors::kBlack);
}

TEST_F(EventListingTest, FirstLineAfterTheScrollTimeGivesTheScrollLine) {
    EventSwitches switches;
    switches.isr = false;
    ListingScroll scroll;
    scroll.time = 0.25;
    const auto lines = BuildEventListing(trace, text, switches, true, scroll);
    // Listed times are 0.1, 0.2 and 0.4 (0.3 is an ISR line and hidden), so the first time after
    // 0.25 is at index 2; the scroll time is then marked as used.
    EXPECT_EQ(scroll.line, 2);  // 0.4 s, the ISR line at 0.3 s is not listed
    EXPECT_DOUBLE_EQ(lines[2].time, 0.4);
    EXPECT_EQ(scroll.time, kScrollTimeUsed);

    ListingScroll untouched;
    // A default scroll is left unchanged by the walk.
    BuildEventListing(trace, text, switches, true, untouched);
    EXPECT_EQ(untouched.line, kNoScrollLine);
    EXPECT_EQ(untouched.time, kNoScrollTime);
}

TEST_F(EventListingTest, TextFormMatchesTheList) {
    EventSwitches switches;
    switches.user = false;
    ListingScroll scroll;
    std::string expected;
    for (const TraceBufferData& d : BuildEventListing(trace, text, switches, true, scroll))
        expected += d.text + "\r\n";
    const std::string listing = EventListingText(trace, text, switches);
    EXPECT_EQ(listing, expected);
    EXPECT_EQ(listing.substr(0, 50), "0.1000000  0x00000010           Task   <started>\r\n");
    // Neither text appears because the class-10 records are not listed.
    EXPECT_EQ(listing.find("end of data"), std::string::npos);
    EXPECT_EQ(listing.find("Invalid record"), std::string::npos);
}

TEST_F(EventListingTest, EveryWalkStartsWithoutAnLsr) {
    trace.AdoptRecords({Rec(kEventLsrSsrEntry, 0.1), Rec(kEventLsrEnter, 0.2, 0, 0x20)});
    const std::string first = EventListingText(trace, text, EventSwitches{});
    // A second walk gives the same text, so no LSR state carries over from an earlier walk.
    EXPECT_EQ(EventListingText(trace, text, EventSwitches{}), first);
    // The line at 0.1 s shows its time followed by 21 blank columns.
    EXPECT_EQ(first.substr(0, 30), "0.1000000" + std::string(21, ' '));
}

TEST_F(EventListingTest, EmptyCaptureListsTwoLines) {
    trace.AdoptRecords({});
    EventSwitches none;
    none.SetAll(false);  // the two lines do not depend on the switches
    EXPECT_EQ(EventListingText(trace, text, none),
              " \r\n   No Events to Display. Make sure KVO_CFG_EVB is 1 and EVB_SIZE is not "
              "zero.\r\n");
    ListingScroll scroll;
    // Even a set scroll time finds no scroll line when only the no-events lines are listed.
    scroll.time = -1.0;
    const auto lines = BuildEventListing(trace, text, none, true, scroll);
    ASSERT_EQ(lines.size(), 2u);
    for (const TraceBufferData& d : lines) {
        // Both no-events lines are class 6, black and at time zero.
        EXPECT_EQ(d.textClass, 6);
        EXPECT_EQ(d.colour, colors::kBlack);
        EXPECT_EQ(d.time, 0.0);
    }
    EXPECT_EQ(lines[0].text, " ");
    EXPECT_EQ(scroll.line, kNoScrollLine);
}

}  // namespace
}  // namespace kvo
