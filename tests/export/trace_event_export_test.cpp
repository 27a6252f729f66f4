// The trace-event JSON export: it parses, names one thread track per task,
// LSR and ISR line in the line list's order, its runs per line add up to the
// line model's run time, and instants carry the listing's texts.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "capture/millisecond_clock.h"
#include "export_fixture.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/export/capture_export.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo::testing {
namespace {

// Handles of the hand-built capture, used as record fields and as names given through AddHandle.
constexpr uint32_t kT1 = 0x1001;
constexpr uint32_t kT2 = 0x1002;
constexpr uint32_t kLsr = 0x2001;
constexpr uint32_t kIsr = 0x3001;
constexpr uint32_t kSem = 0x4001;
constexpr uint32_t kMarker = 0x5001;

// Shorthand for the builder's header word made from a record code and a length.
uint32_t H(uint32_t code, uint32_t length) {
    return CaptureBuilder::HeaderWord(code, length);
}

// What a JSON export says about its tracks.
struct Track {
    std::string name;
    // -1 means that no thread_sort_index metadata named this track.
    int sortIndex = -1;
    double runMicroseconds = 0.0;
    int runs = 0;
    std::vector<QJsonObject> instants;
};

class TraceEventExport : public ::testing::Test {
  protected:
    // Loads `capture` and exports it as JSON through the library.
    void Export(const std::string& capture) {
        ASSERT_TRUE(Loaded(trace.ReadDataFile(capture)));
        CaptureTextSources sources(trace);
        json = dir.File("trace.json");
        const ExportResult r = ExportCapture(trace, sources.handles(), sources.errors(),
                                             ExportFormat::kTraceEventJson, json);
        ASSERT_TRUE(r.ok) << r.message;
        Read();
    }

    void Read() {
        QFile file(QString::fromStdString(json));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        // Every event must use pid 1. Metadata events name and order the tracks, complete events
        // add their positive durations to their track's run time, instants are kept in file order,
        // and counters must carry a cpu value from 0 to 100. A missing cpu reads as -1 and fails
        // the check.
        for (const QJsonValue v : doc.object()["traceEvents"].toArray()) {
            const QJsonObject e = v.toObject();
            ASSERT_EQ(e["pid"].toInt(), 1);
            const int tid = e["tid"].toInt();
            const std::string ph = e["ph"].toString().toStdString();
            const std::string name = e["name"].toString().toStdString();
            if (ph == "M" && name == "thread_name") {
                tracks[tid].name = e["args"]["name"].toString().toStdString();
            } else if (ph == "M" && name == "thread_sort_index") {
                tracks[tid].sortIndex = e["args"]["sort_index"].toInt();
            } else if (ph == "X") {
                // This only holds if a track's thread_name metadata comes before its complete
                // events in the array.
                ASSERT_EQ(tracks[tid].name, name);
                ASSERT_GT(e["dur"].toDouble(), 0.0);
                tracks[tid].runMicroseconds += e["dur"].toDouble();
                ++tracks[tid].runs;
            } else if (ph == "i") {
                tracks[tid].instants.push_back(e);
            } else if (ph == "C") {
                const double cpu = e["args"]["cpu"].toDouble(-1.0);
                ASSERT_GE(cpu, 0.0);
                ASSERT_LE(cpu, 100.0);
                ++counters;
            }
        }
    }

    // The track of the line at `position` of the line list.
    const Track& TrackOf(std::size_t position) { return tracks[static_cast<int>(position) + 2]; }

    CaptureTempDir dir;
    RecordingNotifier notifier;
    // The trace holds the notifier it is given, which is declared first so that it is constructed
    // first.
    EventTrace trace{notifier};
    std::string json;
    // Tracks are keyed by tid. The line at list position i is expected on tid i + 2, and a tid
    // that never appeared reads back as an empty Track.
    std::map<int, Track> tracks;
    int counters = 0;
};

TEST_F(TraceEventExport, RunsAddUpToTheLineModelAndInstantsCarryTheTexts) {
    CaptureBuilder b;
    b.kernelVersion = 0x520;
    KernelConfigRecord& c = b.config;
    // With the millisecond clock, the times 100 to 900 below are milliseconds, so they appear as
    // 100000 to 900000 microseconds in the JSON.
    testing::SetMillisecondClock(c);
    c.SetSymbolValue(KernelConfigRecord::kNumErrors, 85);
    for (const auto& [handle, name] : {std::pair{kT1, "T1"},
                                       {kT2, "T2"},
                                       {kLsr, "TimerLsr"},
                                       {kIsr, "UartIsr"},
                                       {kSem, "Sem1"},
                                       {kMarker, "Marker"}})
        b.AddHandle(handle, 0, name);
    b.AddTask(kT1, "T1");
    b.AddTask(kT2, "T2");
    b.AddTask(0x1003, "Idle3");  // never runs
    // T1 runs 100..500 less an ISR (50 ms) and an LSR (100 ms), T2 500..800
    // less an ISR (100 ms), T1 again 800..900.
    b.AddRecord({H(9, 4), 100, kT1, 0x18});
    b.AddRecord({H(3, 4), kT1, kIsr, 200});
    b.AddRecord({H(4, 3), 250, kIsr});
    b.AddRecord({H(5, 4), kT1, kLsr, 300});
    b.AddRecord({H(6, 3), 400, kLsr});
    b.AddRecord({H(7, 6), kT1, 0x2064, kSem, 0, 450});
    b.AddRecord({H(8, 5), 460, kT1, 0, 1});
    b.AddRecord({H(10, 4), 500, kT2, 0x10});
    b.AddRecord({H(1, 5), 550, 0, 84, kT2});
    b.AddRecord({H(16, 6), 560, kT2, kMarker, 1, 2});
    b.AddRecord({H(17, 5), 570, kT2, 0xABCD, 16});
    b.AddRecord({H(3, 4), kT2, kIsr, 600});
    b.AddRecord({H(4, 3), 700, kIsr});
    b.AddRecord({H(10, 4), 800, kT1, 0x10});
    b.AddRecord({H(2, 6), 850, kT1, kIsr, kLsr, 0xABCD});
    b.AddRecord({H(10, 4), 900, kT2, 0x10});
    // The print ring holds 0xABCD at byte 16 and the quoted text at byte 20; 0xABCD also appears
    // in the records at 493 and 497. The embedded quotes check that the text survives JSON
    // escaping.
    b.printRingSize = 128;
    b.printRing.assign(132, 0);
    StoreLe32(b.printRing.data() + 16, 0xABCD);
    const std::string hello = "hello \"world\"";
    std::copy(hello.begin(), hello.end(), b.printRing.begin() + 20);
    Export(dir.Write(b));

    std::size_t tracked = 0;
    // Stack lines get no track, so they are skipped; every other line must have its name, its
    // position as sort index, and its line-model run time (in seconds, scaled to microseconds).
    for (std::size_t i = 0; i < trace.lines().size(); ++i) {
        const EVENT_LIST_TYPE& line = trace.lines()[i];
        if (line.lineKind == kLineStack)
            continue;
        ++tracked;
        const Track& track = TrackOf(i);
        SCOPED_TRACE(line.name);
        EXPECT_EQ(track.name, line.name);
        EXPECT_EQ(track.sortIndex, static_cast<int>(i));
        EXPECT_NEAR(track.runMicroseconds, line.runTime * 1e6, 0.01);
    }
    EXPECT_EQ(tracked, 5u);  // T1, UartIsr, TimerLsr, T2, Idle3
    // A missing name yields an empty Track, so the checks below fail instead of crashing.
    const auto at = [&](const char* name) -> const Track& {
        for (const auto& [tid, t] : tracks)
            if (t.name == name)
                return t;
        static const Track none;
        return none;
    };
    // T1 runs four times: 100..200, 250..300, 400..500 and 800..900, which is 350 ms. UartIsr runs
    // 200..250 and 600..700, which is 150 ms.
    EXPECT_EQ(at("T1").runs, 4);
    EXPECT_NEAR(at("T1").runMicroseconds, 350000.0, 0.01);
    EXPECT_NEAR(at("UartIsr").runMicroseconds, 150000.0, 0.01);
    EXPECT_EQ(at("Idle3").runs, 0);

    const std::vector<QJsonObject>& t1 = at("T1").instants;
    ASSERT_EQ(t1.size(), 3u);  // the call, its return and an invoke
    EXPECT_EQ(t1[0]["name"].toString(), "kvo_MutexGet()");
    // The call's timestamp is 350 ms, written as 350000 microseconds.
    EXPECT_EQ(t1[0]["ts"].toDouble(), 350000.0);
    EXPECT_EQ(t1[0]["args"]["p1"].toString(), "Sem1");
    EXPECT_EQ(t1[0]["args"]["p2"].toString(), "TMO_NOWAIT");
    EXPECT_EQ(t1[1]["args"]["result"].toString(), "TRUE");
    EXPECT_EQ(t1[2]["name"].toString(), "invoke TimerLsr");
    EXPECT_EQ(t1[2]["args"]["subject"].toString(), "UartIsr");
    EXPECT_EQ(t1[2]["args"]["param"].toString(), "0x0000abcd");
    const std::vector<QJsonObject>& t2 = at("T2").instants;
    ASSERT_EQ(t2.size(), 3u);
    EXPECT_EQ(t2[0]["cat"].toString(), "error");
    EXPECT_EQ(t2[0]["name"].toString(), "kvo MMF VIOLATION");
    EXPECT_EQ(t2[1]["name"].toString(), "Marker");
    EXPECT_EQ(t2[1]["args"]["u2"].toString(), "0x00000002");
    EXPECT_EQ(t2[2]["args"]["text"].toString(), QString::fromStdString(hello));
    EXPECT_GT(counters, 0);
}

class JsonEveryKernel : public TraceEventExport, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(JsonEveryKernel, TracksAndRunsOfASimulatedCapture) {
    Export(SimulatedCapture(dir, GetParam(), 3000));
    double total = 0.0;
    double firstSwitch = -1.0;
    // The time of the last record bounds every run; this requires that Export loaded at least one
    // record.
    const double lastTime = trace.records()[static_cast<std::size_t>(trace.recordCount() - 1)].time;
    for (const EventRecord& r : trace.records()) {
        if (r.type == kEventTaskSwitch) {
            firstSwitch = r.time;
            break;
        }
    }
    for (std::size_t i = 0; i < trace.lines().size(); ++i) {
        const EVENT_LIST_TYPE& line = trace.lines()[i];
        if (line.lineKind == kLineStack)
            continue;
        const Track& track = TrackOf(i);
        EXPECT_EQ(track.name, line.name);
        EXPECT_EQ(track.sortIndex, static_cast<int>(i));
        // LSRs never nest: their runs are exactly the line model's, plus a
        // run still open at the end, which the model does not count.
        if (line.lineKind == kLineLsr) {
            // If the last enter or exit mark is an enter, the LSR is still running at the end. For
            // example, an enter at 2.0 s with the last record at 2.5 s adds 0.5 s to the expected
            // run.
            const auto lastRunMark =
                std::find_if(line.marks.rbegin(), line.marks.rend(), [](const auto& m) {
                    return m.markKind == kEventLsrEnter || m.markKind == kEventLsrExit;
                });
            const bool open =
                lastRunMark != line.marks.rend() && lastRunMark->markKind == kEventLsrEnter;
            const double openRun = open ? lastTime - MarkTime(trace.records(), *lastRunMark) : 0.0;
            EXPECT_NEAR(track.runMicroseconds, (line.runTime + openRun) * 1e6, 1.0) << line.name;
        }
        total += track.runMicroseconds;
    }
    // From the first task switch on, some line always has the processor.
    ASSERT_GE(firstSwitch, 0.0);
    // Summed over all tracks, the runs must cover the span from the first switch to the last
    // record to within 1 microsecond.
    EXPECT_NEAR(total, (lastTime - firstSwitch) * 1e6, 1.0);
    EXPECT_GT(counters, 0);
}

INSTANTIATE_TEST_SUITE_P(Kernels,
                         JsonEveryKernel,
                         ::testing::ValuesIn(kSimulatedKernels),
                         KernelName);

TEST_F(TraceEventExport, AFailedWriteKeepsTheEarlierFile) {
    const std::string capture = SimulatedCapture(dir, 0x510, 20000);
    const std::string out = dir.File("trace.json");
    std::ofstream(out) << "earlier";
    // The 64-block file limit makes the JSON write fail partway, with SIGXFSZ ignored, so the tool
    // reports the error.
    const ToolRun full =
        RunTool(dir, "trap '' XFSZ; ulimit -f 64; " + Quote(kKvotool) + " export " +
                         Quote(capture) + " --format json -o " + Quote(out));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "kvotool export: " + out + ": File too large\n");
    // No partial or temporary file is left beside the earlier one, and its text is unchanged.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"capture.kvo", "trace.json"}));
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "earlier");

    const ToolRun ok = RunTool(
        dir, Quote(kKvotool) + " export " + Quote(capture) + " --format json -o " + Quote(out));
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    // The tool wrote this file, so Read parses it directly, without loading the capture through
    // Export.
    json = out;
    Read();
    EXPECT_FALSE(tracks.empty());
}

}  // namespace
}  // namespace kvo::testing
