// Event text: every one-line and detail form, colours, name sources, the
// current-LSR state, print entries and line labels.

#include "viewer/capture/event_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "in_memory_capture.h"
#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_record.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/line_model.h"
#include "viewer/kernel/handle_table.h"
#include "viewer/kernel/kernel_errors.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// Checks the text that EventText makes from capture records: one-line forms, detail forms,
// colours, name sources, the current-LSR state, print entries and line labels. The fixture keeps a
// CaptureFile and an EventTrace that has adopted it, and names six handles in a HandleTable. Each
// test builds records with Rec, hands them to the trace, and compares the exact strings and text
// classes that FormatEventLine or FormatEventDetail return. Any change to the capture, such as a
// kernel version or a print ring from SetRing, is adopted again before formatting. A final seeded
// test formats thousands of random records across four kernel versions and checks that each one
// succeeds within the detail line limit.
constexpr uint32_t kTaskA = 0x1000;
constexpr uint32_t kTaskB = 0x2000;
constexpr uint32_t kLsr = 0x3000;
constexpr uint32_t kIsr = 0x4000;
constexpr uint32_t kSem = 0x5000;
constexpr uint32_t kUserEv = 0x6000;

std::string Pad(const std::string& s, std::size_t width) {
    // The ternary keeps the unsigned subtraction from wrapping when s is already wider than width,
    // so a long string comes back unchanged rather than cut. For example, Pad("Lsr1", 18) adds 14
    // spaces.
    return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

// "1.5000000  <subject padded to 18>"
std::string Head(const std::string& subject) {
    // Rec always sets time to 1.5, which prints as "1.5000000" followed by two spaces. That makes
    // the first 11 characters of every formatted line the same, and the CurrentLsr test cuts them
    // off with substr(11, 18).
    return "1.5000000  " + Pad(subject, 18);
}

// Builds one record at time 1.5 with the given fields; anything not passed stays 0. p4..p7 are not
// parameters, so tests that need them set them on the returned record.
EventRecord Rec(uint16_t type,
                uint32_t handle = 0,
                uint32_t p1 = 0,
                uint32_t p2 = 0,
                uint32_t p3 = 0,
                uint16_t ssrId = 0,
                uint32_t length = 0) {
    EventRecord r;
    r.type = type;
    r.time = 1.5;
    r.handle = handle;
    r.p1 = p1;
    r.p2 = p2;
    r.p3 = p3;
    r.ssrId = ssrId;
    r.length = length;
    return r;
}

class EventTextTest : public ::testing::Test {
  protected:
    // handles and errors are built from the trace's configuration, so trace must be constructed
    // first. Members are constructed in their declared order, and trace is declared before both.
    EventTextTest() : trace(notifier), handles(trace.LiveConfig()), errors(trace.config()) {
        // With this count in place, the expected texts show error 84 by name and print 85 as
        // "Error 0x55".
        capture.config.SetSymbolValue(KernelConfigRecord::kNumErrors, 85);
        // Adopting here lets tests that build EventText without SetRecords still format against
        // this capture.
        trace.AdoptCapture(capture);
        // These names are what DisplayName and the subject column show for the six test handles.
        handles.AddNameIndex(kTaskA, "TaskA");
        handles.AddNameIndex(kTaskB, "TaskB");
        handles.AddNameIndex(kLsr, "Lsr1");
        handles.AddNameIndex(kIsr, "Isr1");
        handles.AddNameIndex(kSem, "Sem1");
        handles.AddNameIndex(kUserEv, "UserEv");
    }

    // Hands the capture as it stands and `records` to the trace.
    void SetRecords(const std::vector<EventRecord>& records) {
        // The capture is adopted again first, so any field a test changed since the last adoption
        // (kernel version, print ring) takes effect before the records are formatted.
        trace.AdoptCapture(capture);
        trace.AdoptRecords(test::Store(records));
    }

    EventLine LineOf(const EventRecord& r) {
        SetRecords({r});
        // A fresh EventText per call, so the current-LSR state it carries between lines starts
        // empty for each lone record.
        EventText text(trace, handles, &errors);
        EventLine line;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function and this
        // helper returns the line.
        EXPECT_TRUE(text.FormatEventLine(0, line));
        return line;
    }

    EventDetail DetailOf(const EventRecord& r, uint32_t pickedHandle) {
        SetRecords({r});
        EventText text(trace, handles, &errors);
        // Only the handle of the picked line is set. The detail text depends on it, as
        // TaskSwitchDetailBySide shows with kTaskA and kTaskB.
        EVENT_LIST_TYPE picked;
        picked.handle = pickedHandle;
        EventDetail detail;
        EXPECT_TRUE(text.FormatEventDetail(0, &picked, detail));
        return detail;
    }

    // A ring of 100 bytes with a check word at `offset` followed by `text`.
    void SetRing(uint32_t offset, uint32_t check, const std::string& text, bool bigEndian) {
        capture.printRingSize = 100;
        // The vector is eight bytes longer than printRingSize, the same +8 the trace reader gives
        // its copy. Every write below wraps modulo 100, so the spare bytes stay zero.
        capture.printRing.assign(108, 0);
        uint8_t word[4];
        // The check word is stored in the target's byte order. A big-endian target is marked by
        // setting bit 0x40 of tracelensVersion further down.
        bigEndian ? StoreBe32(word, check) : StoreLe32(word, check);
        // The word itself may wrap: offset 98 puts its bytes at 98, 99, 0 and 1.
        for (uint32_t i = 0; i < 4; ++i)
            capture.printRing[(offset + i) % 100] = word[i];
        // The text starts right after the word. For SetRing(90, ..., "HelloWorld") the word fills
        // 90..93, "HelloW" fills 94..99, "orld" fills 0..3, and the NUL goes at 4. Offset 96 sends
        // the text to 0, which ReadPrintEntryLimits relies on.
        uint32_t at = offset + 4 >= 100 ? 0 : offset + 4;
        for (char c : text) {
            capture.printRing[at] = static_cast<uint8_t>(c);
            at = (at + 1) % 100;
        }
        capture.printRing[at] = 0;
        capture.printRingPresent = true;
        if (bigEndian)
            capture.tracelensVersion |= 0x40;
        trace.AdoptCapture(capture);
    }

    RecordingNotifier notifier;
    CaptureFile capture = test::WholeCapture(0x520);
    EventTrace trace;
    HandleTable handles;
    kvoErrors52Cls errors;
};

TEST_F(EventTextTest, OneLineForms) {
    struct Case {
        EventRecord record;
        std::string text;
        int textClass;
    };
    // In the SSR case, ssrId 0x2064 selects the name, p1 = kSem is shown by its handle name, and
    // p2 = 0x80000064 shows as "100 msec" (0x64 is 100). LSR, ISR and user lines take their
    // subject from p1, not from the handle. Error subjects come from the handle: 0, 1 and 2 give
    // named sources, and 0x7777 prints as hex. The two user-event cases differ only by length: 4
    // shows no values and 6 shows u1 and u2. Invalid types print as four hex digits, so 19 becomes
    // 0013.
    const Case cases[] = {
        {Rec(kEventTaskSwitch, kTaskA, 0x18), Head("TaskA") + "   Task   <started>", 1},
        {Rec(kEventTaskSwitch, kTaskA, 0x10), Head("TaskA") + "   Task   <resume>", 1},
        {Rec(kEventTaskSwitch, kTaskA, 0x20), Head("TaskA") + "   Task   <missing>", 1},
        {Rec(kEventTaskAutostop, kTaskA), Head("TaskA") + "   Task   autostop", 1},
        {Rec(kEventSsrEntry, kTaskA, kSem, 0x80000064, 0, 0x2064),
         Head("TaskA") + "   SSR    " + Pad("kvo_MutexGet()", 22) + " p1=Sem1  p2=100 msec", 8},
        {Rec(kEventSsrEntry, kTaskA, 0, 0, 0, 0x00A4),
         Head("TaskA") + "   SSR    " + Pad("kvo_TaskLock()", 22), 8},
        {Rec(kEventPortalEntry, kTaskA, kSem, 0, 0, 0x2105),
         Head("TaskA") + "   Portal " + Pad("mp_FPortalSend()", 22) + " p1=Sem1  p2=NULL", 13},
        {Rec(kEventSsrExit, kTaskA, 1, 0, 0, 0x2064),
         Head("TaskA") + "   SSR    " + Pad("kvo_MutexGet()", 22) + " return=TRUE", 8},
        {Rec(kEventSsrExit, kTaskA, 0x40, 0, 0, 0x1090),
         Head("TaskA") + "   SSR    " + Pad("kvo_SemClear()", 22) + " return=unknown (suspended)",
         8},
        {Rec(kEventSsrExit, kTaskA, 7, 0, 0, 0x4013),
         Head("TaskA") + "   SSR    " + "kvo_EventFlagsTestStop" + " return=VOID", 8},
        {Rec(kEventPortalExit, kTaskA, kSem, 0, 0, 0x2104),
         Head("TaskA") + "   Portal " + Pad("mp_FPortalReceive()", 22) + " return=Sem1", 13},
        {Rec(kEventLsrEnter, kTaskA, kLsr), Head("Lsr1") + "   LSR    " + Pad("enter", 14), 2},
        {Rec(kEventLsrExit, 0, kLsr), Head("Lsr1") + "   LSR    " + Pad("exit", 14), 2},
        {Rec(kEventIsrEnter, 0, kIsr), Head("Isr1") + "   ISR    " + Pad("enter", 14), 3},
        {Rec(kEventIsrExit, 0, kIsr), Head("Isr1") + "   ISR    " + Pad("exit", 14), 3},
        {Rec(kEventLsrInvoke, kTaskB, kTaskA, kLsr, 0xAB),
         Head("TaskA") + "   Invk   " + Pad("Lsr1", 22) + " p1=0x000000ab ", 9},
        {Rec(kEventError, 1, 84), Head("KVO_ERRH_KVO") + "   Err    kvo MMF VIOLATION", 6},
        {Rec(kEventErrorWithOffset, 0, 85), Head("KVO_ERRH_UNS") + "   Err    Error 0x55", 6},
        {Rec(kEventError, 2, 200), Head("KVO_ERRH_ISR") + "   Err    Error 0xc8", 6},
        {Rec(kEventError, 0x7777, 1), Head("0x00007777") + "   Err    kvo TIMEOUT", 6},
        {Rec(kEventUserEvent, kTaskA, kUserEv, 1, 2, 0, 4),
         Head("UserEv") + "   User   " + Pad("user event", 14), 4},
        {Rec(kEventUserEvent, kTaskA, kUserEv, 1, 2, 0, 6),
         Head("UserEv") + "   User   " + Pad("user event", 14) + "    u1=0x00000001 u2=0x00000002",
         4},
        {Rec(kEventEmpty), "            end of data", 10},
        {Rec(2), "Invalid record of type 0002  ", 10},
        {Rec(19), "Invalid record of type 0013  ", 10},
    };
    // Each case is formatted as a lone record through LineOf, and SCOPED_TRACE labels any failure
    // with the expected text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const EventLine line = LineOf(c.record);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.textClass, c.textClass);
        EXPECT_EQ(line.colour, TextClassColour(c.textClass));
        EXPECT_DOUBLE_EQ(line.time, 1.5);
    }
}

TEST_F(EventTextTest, UserValuesByLengthAndKernel) {
    EventRecord r = Rec(kEventUserEvent, kTaskA, kUserEv, 1, 2, 0, 10);
    // u3..u6 come from p4..p7 while p3 is never shown: Rec left p3 at 0, yet u3 prints 0x00000003,
    // the value of p4.
    r.p4 = 3;
    r.p5 = 4;
    r.p6 = 5;
    r.p7 = 6;
    const std::string all =
        "    u1=0x00000001 u2=0x00000002 u3=0x00000003 u4=0x00000004 u5=0x00000005 u6=0x00000006";
    const std::string head = Head("UserEv") + "   User   " + Pad("user event", 14);
    EXPECT_EQ(LineOf(r).text, head + all);
    r.length = 11;  // more than six values shows six
    EXPECT_EQ(LineOf(r).text, head + all);
    r.length = 3;  // shorter than a user event: none
    EXPECT_EQ(LineOf(r).text, head);
    capture.kernelVersion = 0x400;  // older kernels always carry two
    // Under kernel 0x400 even length 0 still shows u1 and u2.
    r.length = 0;
    EXPECT_EQ(LineOf(r).text, head + "    u1=0x00000001 u2=0x00000002");
}

TEST_F(EventTextTest, IndexOutsideTheRecords) {
    SetRecords({Rec(kEventTaskSwitch, kTaskA)});
    EventText text(trace, handles, &errors);
    EventLine line;
    // Indexes one before and one past the single record both fail, and the line is overwritten
    // with the invalid form.
    for (int32_t index : {-1, 1}) {
        EXPECT_FALSE(text.FormatEventLine(index, line));
        EXPECT_EQ(line.text, "Invalid Line");
        EXPECT_EQ(line.textClass, 10);
        EXPECT_EQ(line.colour, kInvalidLineColour);
    }
    EVENT_LIST_TYPE picked;
    EventDetail detail;
    // A stale entry is planted so the test can show that a failed detail call clears every line.
    detail[3] = "stale";
    EXPECT_FALSE(text.FormatEventDetail(1, &picked, detail));
    // Index 0 is valid, so the null picked line alone makes this call fail.
    EXPECT_FALSE(text.FormatEventDetail(0, nullptr, detail));
    for (const std::string& l : detail)
        EXPECT_TRUE(l.empty());
}

TEST_F(EventTextTest, CurrentLsrNameFollowsTheOrderOfFormatting) {
    SetRecords({Rec(kEventLsrSsrEntry, kTaskA, 0, 0, 0, 0x00A4), Rec(kEventLsrEnter, 0, kLsr),
                Rec(kEventLsrSsrEntry, kTaskA, 0, 0, 0, 0x00A4),
                Rec(kEventLsrSsrExit, kTaskA, 1, 0, 0, 0x00A4), Rec(kEventLsrExit, 0, kLsr),
                Rec(kEventLsrSsrExit, kTaskA, 1, 0, 0, 0x00A4)});
    EventText text(trace, handles, &errors);
    std::vector<std::string> subjects;
    EventLine line;
    // The lines are formatted in order. The LSR SSR entry at 0 comes before any LSR enter, so its
    // subject is " ". The enter at 1 makes Lsr1 current through the exit at 4, and the LSR SSR
    // entry at 5, after that exit, shows "Unnamed LSR".
    for (int32_t i = 0; i < 6; ++i) {
        text.FormatEventLine(i, line);
        // Cuts out the 18-wide subject column after the 11-character time prefix.
        subjects.push_back(line.text.substr(11, 18));
    }
    EXPECT_EQ(subjects,
              (std::vector<std::string>{Pad(" ", 18), Pad("Lsr1", 18), Pad("Lsr1", 18),
                                        Pad("Lsr1", 18), Pad("Lsr1", 18), Pad("Unnamed LSR", 18)}));
    // Formatting record 2 again after the exit gives "Unnamed LSR" instead of Lsr1. The subject
    // therefore follows the order in which lines were formatted, not the record's position.
    text.FormatEventLine(2, line);
    EXPECT_EQ(line.text, Head("Unnamed LSR") + "   SSR    " + Pad("kvo_TaskLock()", 22));
    EXPECT_EQ(line.textClass, 8);
    // Reset puts the current name back to the " " shown before any LSR was entered.
    text.ResetCurrentLsr();
    EXPECT_EQ(text.CurrentLsrName(), " ");
}

TEST_F(EventTextTest, NameSources) {
    handles.AddNameIndex(0x7000, "ABCDEFGHIJKLMNOPQRSTUV");  // 22 characters
    capture.config.SetSymbolValue(KernelConfigRecord::kCurrentTask, kTaskA);
    capture.config.SetSymbolValue(KernelConfigRecord::kCurrentLsr, kLsr);
    trace.AdoptCapture(capture);
    EventText text(trace, handles, &errors);
    // A 22-character name shows only its first 21 characters.
    EXPECT_EQ(text.DisplayName(0x7000), "ABCDEFGHIJKLMNOPQRSTU");
    // 0 shows as NULL, 0xFFFFFFFF as INF, and an unnamed handle as 0x plus eight hex digits.
    EXPECT_EQ(text.DisplayName(0), "NULL");
    EXPECT_EQ(text.DisplayName(0xFFFFFFFF), "INF");
    EXPECT_EQ(text.DisplayName(0x20001234), "0x20001234");
    // The handle set as kCurrentTask is shown in parentheses, the one set as kCurrentLsr in square
    // brackets, and any other handle plainly.
    EXPECT_EQ(text.ErrorSourceName(kTaskA), "(TaskA)");
    EXPECT_EQ(text.ErrorSourceName(kLsr), "[Lsr1]");
    EXPECT_EQ(text.ErrorSourceName(kSem), "Sem1");
    EXPECT_EQ(text.ErrorName(84), "kvo MMF VIOLATION");
    // Without an error table, ErrorName falls back to "Error 0x" plus hex.
    EventText noErrors(trace, handles, nullptr);
    EXPECT_EQ(noErrors.ErrorName(1), "Error 0x1");
}

TEST_F(EventTextTest, ErrorTablesByKernel) {
    struct Case {
        uint32_t kernel;
        uint32_t error;
        const char* name;
    };
    const Case cases[] = {
        {0x400, 74, "kvo WRONG TYPE QUEUE"}, {0x410, 0, "kvo OK"},
        {0x430, 75, "Error 0x4b"},           {0x510, 86, "Portal error CLIENT_TMO"},
        {0x520, 85, "Error 0x55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernel);
        // MakeErrorTable picks the table by kernel version. Under 0x400, 74 still has a name,
        // while under 0x430, 75 is printed as hex. Under 0x510, 86 is a portal error, and under
        // 0x520, 85 has no name.
        EXPECT_EQ(MakeErrorTable(c.kernel, trace.config())->ErrorName(c.error), c.name);
    }
}

TEST_F(EventTextTest, Colours) {
    struct Case {
        int textClass;
        Color colour;
    };
    // Classes with no colour of their own, such as 5 and 0, get {0, 0, 0}, the same as class 4.
    const Case cases[] = {{1, {0, 0, 255}}, {2, {0, 180, 0}},      {3, {255, 0, 0}},
                          {4, {0, 0, 0}},   {6, {255, 0, 0}},      {8, {0, 0, 128}},
                          {9, {0, 180, 0}}, {10, {180, 180, 180}}, {13, {255, 0, 255}},
                          {5, {0, 0, 0}},   {0, {0, 0, 0}}};
    for (const Case& c : cases)
        EXPECT_EQ(TextClassColour(c.textClass), c.colour) << c.textClass;
}

TEST_F(EventTextTest, TaskSwitchDetailBySide) {
    struct Case {
        uint32_t flags;
        uint32_t picked;
        const char* type;
    };
    // The same flags read differently depending on which line is picked. Picked as the record's
    // own handle kTaskA they give started or resume. Picked as kTaskB they give preempted,
    // suspended or stopped, or nothing after "Task " for 0x10.
    const Case cases[] = {
        {0x18, kTaskA, "Type    Task <started>"},
        {0x10, kTaskA, "Type    Task <resume>"},
        {0x00, kTaskA, "Type    Task <resume>"},
        {0x28, kTaskB, "Type    Task <preempted>"},
        {0x50, kTaskB, "Type    Task <suspended>"},
        {0x90, kTaskB, "Type    Task <stopped>"},
        {0x10, kTaskB, "Type    Task "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const EventDetail d = DetailOf(Rec(kEventTaskSwitch, kTaskA, c.flags), c.picked);
        EXPECT_EQ(d[0], "Time    1.5000000");
        // The name line shows the picked line's name, padded to 18, not the record's handle.
        EXPECT_EQ(d[1], "Name    " + Pad(c.picked == kTaskA ? "TaskA" : "TaskB", 18));
        EXPECT_EQ(d[2], c.type);
        EXPECT_EQ(d[3], "");
    }
}

TEST_F(EventTextTest, CallDetail) {
    EventDetail d = DetailOf(Rec(kEventSsrEntry, kTaskA, kSem, 0x80000064, 0, 0x2064), kTaskA);
    // The detail form puts one parameter per line, indented eight spaces, with a comma after each
    // one and ");" after the last. Lines not used hold only the indent.
    EXPECT_EQ(d[2], "kvo_MutexGet(");
    EXPECT_EQ(d[3], "        Sem1,");
    EXPECT_EQ(d[4], "        100 msec);");
    for (std::size_t i = 5; i < 9; ++i)
        EXPECT_EQ(d[i], "        ");

    d = DetailOf(Rec(kEventSsrEntry, kTaskA, 0, 0, 0, 0x00A4), kTaskA);
    // A call without parameters closes on one line with "(void);".
    EXPECT_EQ(d[2], "kvo_TaskLock(void);");
    EXPECT_EQ(d[3], "        ");

    // Names are cut to 24 characters before the ")" is looked for.
    capture.kernelVersion = 0x430;
    // "kvo_BlockCreatePoolHeap(" is exactly 24 characters. p1 and p2 print in decimal while p3
    // prints as 0x00009999.
    d = DetailOf(Rec(kEventSsrEntry, kTaskA, 1, 2, 0x9999, 0x2002), kTaskA);
    EXPECT_EQ(d[2], "kvo_BlockCreatePoolHeap(");
    EXPECT_EQ(d[3], "        1,");
    EXPECT_EQ(d[4], "        2,");
    EXPECT_EQ(d[5], "        0x00009999);");
    EXPECT_EQ(d[6], "        ");
}

TEST_F(EventTextTest, ReturnDetail) {
    struct Case {
        uint16_t id;
        uint32_t value;
        const char* line2;
        const char* line3;
    };
    // A TRUE return fits on the call line. The numeric return of 0x4012 and the suspended value
    // 0x40 move to a second line and leave the call as "name()".
    const Case cases[] = {
        {0x2064, 1, "kvo_MutexGet() return TRUE;", ""},
        {0x4012, 5, "kvo_EventFlagsTest()", "   return 5;"},
        {0x2064, 0x40, "kvo_MutexGet()", "   return unknown-suspended;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line2);
        const EventDetail d = DetailOf(Rec(kEventSsrExit, kTaskA, c.value, 0, 0, c.id), kTaskA);
        EXPECT_EQ(d[2], c.line2);
        EXPECT_EQ(d[3], c.line3);
    }
}

TEST_F(EventTextTest, OtherDetailForms) {
    // At kernel 0x520, p2 and p3 of an LSR enter show no user lines, so d[3] is empty. Under 0x400
    // further down, the same record shows them.
    EventDetail d = DetailOf(Rec(kEventLsrEnter, 0, kLsr, 7, 8), kLsr);
    EXPECT_EQ(d[2], "Type    LSR  " + Pad("enter", 16));
    EXPECT_EQ(d[3], "");
    d = DetailOf(Rec(kEventIsrExit, 0, kIsr), kIsr);
    EXPECT_EQ(d[2], "Type    ISR  " + Pad("exit", 16));

    d = DetailOf(Rec(kEventLsrInvoke, kTaskA, kTaskA, kLsr, 0xAB), kTaskA);
    // The invoked LSR's name is padded to 17, and its parameter goes on the next line as eight hex
    // digits.
    EXPECT_EQ(d[2], "Invoke  " + Pad("Lsr1", 17));
    EXPECT_EQ(d[3], "Param   0x000000ab");

    d = DetailOf(Rec(kEventError, 1, 84), kTaskA);
    EXPECT_EQ(d[2], "Type    Error");
    EXPECT_EQ(d[3], "kvo MMF VIOLATION");

    d = DetailOf(Rec(kEventTaskAutostop, kTaskA), kTaskA);
    EXPECT_EQ(d[2], "Type    Task autostop");

    d = DetailOf(Rec(kEventUserEvent, kTaskA, kUserEv, 0x11, 0x22, 0, 6), kTaskA);
    EXPECT_EQ(d[1], "Name    " + Pad("UserEv", 18));
    EXPECT_EQ(d[2], "Type    User " + Pad("Event", 16));
    EXPECT_EQ(d[3], "User1   0x00000011");
    EXPECT_EQ(d[4], "User2   0x00000022");
    EXPECT_EQ(d[5], "");
    d = DetailOf(Rec(kEventUserEvent, kTaskA, kUserEv, 0x11, 0x22, 0, 11), kTaskA);
    EXPECT_EQ(d[3], "");  // more than six: no value lines

    d = DetailOf(Rec(kEventEmpty), kTaskA);
    EXPECT_EQ(d[0], "            end of data");
    EXPECT_EQ(d[1], "");
    // Type 21 is 0015. The detail form has one trailing space, where the one-line form has two.
    d = DetailOf(Rec(21), kTaskA);
    EXPECT_EQ(d[0], "Invalid record of type 0015 ");
    EXPECT_EQ(d[1], "");

    capture.kernelVersion = 0x400;  // older kernels show two user words with LSRs and ISRs
    d = DetailOf(Rec(kEventLsrEnter, 0, kLsr, 7, 8), kLsr);
    EXPECT_EQ(d[3], "User1   0x00000007");
    EXPECT_EQ(d[4], "User2   0x00000008");
    // Under the older kernel, a user event of length 0 still shows both values.
    d = DetailOf(Rec(kEventUserEvent, kTaskA, kUserEv, 0x11, 0x22), kTaskA);
    EXPECT_EQ(d[4], "User2   0x00000022");
}

TEST_F(EventTextTest, PrintEntries) {
    // The print line ends in nine spaces; the entry's text or a failure message follows them.
    const std::string print = Head("TaskA") + "   User   " + Pad("print", 14) + "         ";
    // Without a ring.
    EXPECT_EQ(LineOf(Rec(kEventUserPrint, kTaskA, 0, 90, 0xC0FFEE)).text,
              print + "Can't read print ring");

    // An entry that wraps from the ring's end to its start.
    SetRing(90, 0xC0FFEE, "HelloWorld", false);
    // p2 is the ring offset and p3 the check word expected there. Here they match the word SetRing
    // wrote, so the text after it, wrapped around the ring's end, is shown.
    EventLine line = LineOf(Rec(kEventUserPrint, kTaskA, 0, 90, 0xC0FFEE));
    EXPECT_EQ(line.text, print + "HelloWorld");
    EXPECT_EQ(line.textClass, 4);

    const std::string lost =
        "Entry has been lost. To increase the print buffer size see TL_PRINT_RING_SIZE in "
        "tracelens";
    // A check word off by one, or an offset equal to the ring size at the next line, both report
    // the entry as lost.
    EXPECT_EQ(LineOf(Rec(kEventUserPrint, kTaskA, 0, 90, 0xC0FFEF)).text, print + lost);
    EXPECT_EQ(LineOf(Rec(kEventUserPrint, kTaskA, 0, 100, 0)).text, print + lost);  // outside

    // A big-endian target: the ring's word is swapped before the comparison.
    SetRing(10, 0x11223344, "be", true);
    // The word was written big-endian, so the record's 0x11223344 matches it and the byte-swapped
    // value does not.
    EXPECT_EQ(LineOf(Rec(kEventUserPrint, kTaskA, 0, 10, 0x11223344)).text, print + "be");
    EXPECT_EQ(LineOf(Rec(kEventUserPrint, kTaskA, 0, 10, 0x44332211)).text, print + lost);
}

TEST_F(EventTextTest, ReadPrintEntryLimits) {
    SetRing(96, 7, "abc", false);  // text starts at ring offset 0
    EventText text(trace, handles, &errors);
    std::string out;
    // Returns the check word read at the offset and fills out with the text. The second argument
    // counts the terminator: a limit of 3 holds only "ab".
    EXPECT_EQ(text.ReadPrintEntry(96, 99, out), 7u);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(text.ReadPrintEntry(96, 3, out), 7u);
    EXPECT_EQ(out, "ab");
    // A ring without any NUL stops at the maximum length.
    std::fill(capture.printRing.begin(), capture.printRing.end(), 'x');
    trace.AdoptCapture(capture);
    EXPECT_TRUE(text.ReadPrintEntry(0, 99, out).has_value());
    // With the limit at 99 and no NUL anywhere, 98 characters are read. Any word is returned here,
    // since the all-'x' ring is not compared with anything.
    EXPECT_EQ(out.size(), 98u);
    // Offset 100 is outside the 100-byte ring, and the next case has no ring at all; both give no
    // value.
    EXPECT_FALSE(text.ReadPrintEntry(100, 99, out).has_value());
    capture.printRingPresent = false;
    trace.AdoptCapture(capture);
    EXPECT_FALSE(text.ReadPrintEntry(0, 99, out).has_value());
}

TEST_F(EventTextTest, PrintDetailSplitsLongTexts) {
    const std::string long60 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";
    SetRing(0, 1, long60, false);
    EventDetail d = DetailOf(Rec(kEventUserPrint, kTaskA, 0, 0, 1), kTaskA);
    EXPECT_EQ(d[2], "Type    User Print");
    // The detail form splits print text into lines of 26 characters, and only the first one ends
    // in three spaces. The 60 characters give 26 + 26 + 8.
    EXPECT_EQ(d[3], "abcdefghijklmnopqrstuvwxyz   ");
    EXPECT_EQ(d[4], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(d[5], "01234567");
    SetRing(0, 1, "short", false);
    d = DetailOf(Rec(kEventUserPrint, kTaskA, 0, 0, 1), kTaskA);
    // A short text is still padded to 26 and followed by the three spaces, and nothing follows on
    // the next line.
    EXPECT_EQ(d[3], Pad("short", 26) + "   ");
    EXPECT_EQ(d[4], "");
}

TEST_F(EventTextTest, LineLabels) {
    EVENT_LIST_TYPE line;
    line.name = "AVeryLongTaskNameIndeed";
    line.handle = 0x1234;
    line.lineKind = kLineTask;
    trace.AppendLine(line);
    EventText text(trace, handles, &errors);
    std::string label;
    EXPECT_EQ(text.FormatLineLabel(0, label), kLineTask);
    // The name is cut to its first 18 characters, "AVeryLongTaskNameI", then three spaces and the
    // handle as eight hex digits. The return value is the line's kind.
    EXPECT_EQ(label, "AVeryLongTaskNameI   00001234");
    // Indexes outside the one appended line return -1.
    EXPECT_EQ(text.FormatLineLabel(1, label), -1);
    EXPECT_EQ(text.FormatLineLabel(-1, label), -1);
    EXPECT_STREQ(LineLabelHeader(), " Name                 Handle");
}

}  // namespace
}  // namespace kvo

namespace kvo {
namespace {

// Arbitrary records (any kind, length, id, parameters and ring offset) are
// formatted, listed and built into lines without reading out of bounds.
TEST(EventTextRobustnessTest, ArbitraryRecords) {
    // The fixed seed makes the run repeatable. next is a 64-bit xorshift step (13, 7, 17) that
    // returns the low 32 bits.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<uint32_t>(seed);
    };
    for (uint32_t kernel : {0x400u, 0x430u, 0x510u, 0x520u}) {
        RecordingNotifier notifier;
        EventTrace trace(notifier);
        CaptureFile capture = test::WholeCapture(kernel);
        // Each kernel run is big-endian or not at random, as marked by bit 0x40.
        capture.tracelensVersion = next() & 0x40;
        capture.config.SetSymbolValue(KernelConfigRecord::kNumErrors, next() % 300);
        capture.config.SetSymbolValue(KernelConfigRecord::kCurrentTask, next() % 8);
        capture.config.SetConfigWord(KernelConfigRecord::kCfEventBufferSize, 1);
        capture.printRingSize = 100;
        capture.printRing.resize(108);
        for (uint8_t& b : capture.printRing)
            b = static_cast<uint8_t>(next() % 4 == 0 ? 0 : next());
        capture.printRingPresent = true;
        RecordStore records;
        for (int i = 0; i < 2000; ++i) {
            EventRecord r;
            // Types 0..23 include ones the formatter treats as invalid.
            r.type = static_cast<uint16_t>(next() % 24);
            r.ssrId = static_cast<uint16_t>(next());
            r.length = next() % 20;
            r.time = i * 1e-3;
            // Handles and most p1 values fall in 0..7, so they hit the named handle 3 and the
            // random current task. p2 is below 120 half the time, so as a ring offset it lands
            // both inside and outside the 100-byte ring.
            r.handle = next() % 8;
            r.p1 = next() % 3 ? next() % 8 : next();
            r.p2 = next() % 2 ? next() % 120 : next();
            r.p3 = next();
            r.p4 = next();
            r.p5 = next();
            r.p6 = next();
            r.p7 = next();
            records.push_back(r);
        }
        capture.recordCapacity = static_cast<uint32_t>(records.size());
        trace.AdoptCapture(capture);
        trace.AdoptRecords(std::move(records));
        CaptureTextSources sources(trace);
        sources.handles().AddNameIndex(3, "Three");
        BuildLines(trace, sources.handles());
        EventText text(trace, sources.handles(), sources.errors());
        EventLine line;
        EventDetail detail;
        for (int32_t i = 0; i < trace.recordCount(); ++i) {
            ASSERT_TRUE(text.FormatEventLine(i, line));
            ASSERT_FALSE(line.text.empty());
            // Only the first line is used as the picked line, hence the break.
            for (const EVENT_LIST_TYPE& l : trace.lines()) {
                ASSERT_TRUE(text.FormatEventDetail(i, &l, detail));
                for (const std::string& d : detail)
                    ASSERT_LE(d.size(), kDetailLineMax);
                break;
            }
        }
        // Every mark that BuildLines placed on a line must point at a record that formats.
        for (const EVENT_LIST_TYPE& l : trace.lines()) {
            for (const EVENT_ARRAY_TYPE& m : l.marks) {
                ASSERT_TRUE(text.FormatEventLine(m.recordIndex, line));
                ASSERT_TRUE(text.FormatEventDetail(m.recordIndex, &l, detail));
            }
            // The result is not checked; the call only has to finish on every line.
            NearestMark(trace, l, 0.5, kAnyMark);
        }
        EXPECT_FALSE(EventListingText(trace, text, EventSwitches{}).empty());
    }
}

}  // namespace
}  // namespace kvo
