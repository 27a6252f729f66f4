/*
 * Streams a capture as trace-event JSON into a BufferedFile. WriteTraceEventJson first writes
 * metadata events naming the process and each track, then walks the listed events once. Each
 * record goes to CpuOwnership, whose runs become complete ("X") events and feed CpuCounters.
 * Records of interest become instant ("i") events that carry the listing's texts as args. After
 * the walk, the open run is closed at the last listed time and the counters write their final
 * buckets. JsonEvent handles commas and braces, and TraceEventWriter's shared first_ flag decides
 * whether an event gets a leading comma.
 */
#include "viewer/export/trace_event_export.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "viewer/export/cpu_ownership.h"
#include "viewer/export/json_text.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

// Capture times are in seconds and the format's times are in microseconds, so three decimals keep
// whole nanoseconds: 0.0012345678 s is written from 1234.5678 µs with three decimals.
constexpr int kTimeDecimals = 3;  // microseconds to the nanosecond
constexpr int kPercentDecimals = 2;
constexpr double kMicroseconds = 1e6;
// One microsecond is the smallest bucket width, so a capture whose first and last times are equal
// does not get a zero width and divide by zero in BucketOf.
constexpr double kMinBucket = 1e-6;

// Only lines of these four kinds get a track. Runs of any other line are skipped before they are
// written or counted.
bool HasTrack(const EVENT_LIST_TYPE& line) {
    return line.lineKind == kLineTask || line.lineKind == kLineLsr || line.lineKind == kLineIsr ||
           line.lineKind == kLineIdleTask;
}

// Task and idle-task lines share the "task" category.
const char* Category(const EVENT_LIST_TYPE& line) {
    switch (line.lineKind) {
        case kLineLsr:
            return "lsr";
        case kLineIsr:
            return "isr";
        default:
            return "task";
    }
}

// One event object, written as its members are given; closed when it goes.
class JsonEvent {
  public:
    // Every event starts with ph and then pid. The caller's `first` flag leaves the comma off the
    // first event of the array and is cleared for all later ones.
    JsonEvent(BufferedFile& out, bool& first, const char* phase) : out_(out) {
        out_.Write(first ? "\n{\"ph\":\"" : ",\n{\"ph\":\"");
        first = false;
        out_.Write(phase);
        out_.Write("\",\"pid\":");
        WriteJsonInteger(out_, kTraceProcessId);
    }
    // The move lets Instant return an open event for callers to extend. The moved-from object
    // writes nothing when destroyed, so the braces close only once.
    JsonEvent(JsonEvent&& other) noexcept
        : out_(other.out_), inArgs_(other.inArgs_), firstArg_(other.firstArg_) {
        other.moved_ = true;
    }
    // Closes args first if they were opened. Members are written in call order, so every top-level
    // member must come before Args().
    ~JsonEvent() {
        if (moved_)
            return;
        if (inArgs_)
            out_.Write("}");
        out_.Write("}");
    }
    JsonEvent(const JsonEvent&) = delete;
    JsonEvent& operator=(const JsonEvent&) = delete;
    JsonEvent& operator=(JsonEvent&&) = delete;

    JsonEvent& Text(const char* key, std::string_view value) {
        Key(key);
        WriteJsonString(out_, value);
        return *this;
    }
    JsonEvent& Integer(const char* key, int64_t value) {
        Key(key);
        WriteJsonInteger(out_, value);
        return *this;
    }
    JsonEvent& Time(const char* key, double seconds) {
        Key(key);
        WriteJsonNumber(out_, seconds * kMicroseconds, kTimeDecimals);
        return *this;
    }
    JsonEvent& Number(const char* key, double value, int decimals) {
        Key(key);
        WriteJsonNumber(out_, value, decimals);
        return *this;
    }
    // Members after this go into "args".
    JsonEvent& Args() {
        // Sets firstArg_ so that the first key inside args is written without a comma.
        out_.Write(",\"args\":{");
        inArgs_ = true;
        firstArg_ = true;
        return *this;
    }

  private:
    void Key(const char* key) {
        // Outside args every key needs a leading comma, because the constructor already wrote ph
        // and pid. Inside args, only the first key goes without one.
        out_.Write(inArgs_ && firstArg_ ? "\"" : ",\"");
        firstArg_ = false;
        out_.Write(key);
        out_.Write("\":");
    }

    BufferedFile& out_;
    bool inArgs_ = false;
    bool firstArg_ = false;
    bool moved_ = false;
};

class TraceEventWriter {
  public:
    TraceEventWriter(const EventTrace& trace, BufferedFile& out, TraceEventTotals& totals)
        : trace_(trace), out_(out), totals_(totals) {}

    // displayTimeUnit asks viewers to show nanoseconds, while ts and dur stay in the format's
    // microseconds.
    void Begin() { out_.Write("{\"displayTimeUnit\":\"ns\",\"traceEvents\":["); }
    void End() { out_.Write("\n]}\n"); }

    void Tracks() {
        // The process is named after the capture's data file name, or plain "kvo capture" when
        // there is none.
        const std::string capture =
            std::filesystem::path(trace_.currentDataFile()).filename().string();
        JsonEvent(out_, first_, "M")
            .Text("name", "process_name")
            .Args()
            .Text("name", capture.empty() ? "kvo capture" : "kvo capture " + capture);
        for (std::size_t i = 0; i < trace_.lines().size(); ++i) {
            const EVENT_LIST_TYPE& line = trace_.lines()[i];
            if (!HasTrack(line))
                continue;
            const int64_t tid = TrackThreadId(static_cast<int32_t>(i));
            JsonEvent(out_, first_, "M")
                .Integer("tid", tid)
                .Text("name", "thread_name")
                .Args()
                .Text("name", line.name);
            // thread_sort_index makes viewers order tracks as the line list does, rather than by
            // name or id.
            JsonEvent(out_, first_, "M")
                .Integer("tid", tid)
                .Text("name", "thread_sort_index")
                .Args()
                .Integer("sort_index", static_cast<int64_t>(i));
        }
    }

    void Run(const CpuRun& run) {
        // run.line must index a line with a track. WriteTraceEventJson checks this before calling.
        const EVENT_LIST_TYPE& line = trace_.lines()[static_cast<std::size_t>(run.line)];
        JsonEvent(out_, first_, "X")
            .Integer("tid", TrackThreadId(run.line))
            .Time("ts", run.start)
            .Time("dur", run.end - run.start)
            .Text("name", line.name)
            .Text("cat", Category(line));
        ++totals_.runs;
    }

    // An instant on the line that runs (the process when none does).
    JsonEvent Instant(int32_t owner, double time, std::string_view name, const char* category) {
        ++totals_.instants;
        JsonEvent e(out_, first_, "i");
        if (owner >= 0)
            e.Integer("tid", TrackThreadId(owner)).Text("s", "t");
        else
            e.Integer("tid", kTraceProcessId).Text("s", "p");
        e.Time("ts", time).Text("name", name).Text("cat", category);
        return e;
    }

    void Counter(int32_t line, double time, double percent) {
        // Each line gets its own counter series, named "CPU " plus the line's name.
        JsonEvent(out_, first_, "C")
            .Time("ts", time)
            .Text("name", "CPU " + trace_.lines()[static_cast<std::size_t>(line)].name)
            .Args()
            .Number("cpu", percent, kPercentDecimals);
        ++totals_.counters;
    }

  private:
    const EventTrace& trace_;
    BufferedFile& out_;
    TraceEventTotals& totals_;
    bool first_ = true;
};

// The share of each bucket of time that each line ran, written when the
// bucket is complete and only where it changed. Runs must come in time order.
class CpuCounters {
  public:
    // The capture's span is cut into kCpuCounterBuckets equal buckets, so a 2 s capture gives 2 ms
    // buckets. busy_ holds each line's run time in the current bucket, and shown_ holds the
    // percent last written for that line.
    CpuCounters(const EventTrace& trace, TraceEventWriter& writer)
        : writer_(writer),
          origin_(trace.firstTime()),
          width_(std::max((trace.lastTime() - trace.firstTime()) / kCpuCounterBuckets, kMinBucket)),
          busy_(trace.lines().size(), 0.0),
          shown_(trace.lines().size(), 0.0) {}

    // A run is split at bucket edges. With 2 ms buckets, a run from 3 ms to 7.5 ms adds 1 ms to
    // bucket 1, 2 ms to bucket 2 and 1.5 ms to bucket 3, and closes buckets 0, 1 and 2 as it
    // passes them. A start before the current bucket is counted in the current bucket.
    void Add(const CpuRun& run) {
        double at = run.start;
        while (at < run.end) {
            const int64_t bucket = std::max(BucketOf(at), bucket_);
            if (bucket > bucket_)
                MoveTo(bucket);
            const double bucketEnd = origin_ + static_cast<double>(bucket_ + 1) * width_;
            const double to = std::min(run.end, bucketEnd);
            if (to <= at) {  // rounding at a bucket edge
                // Stepping on one bucket guarantees progress when rounding puts `at` on or past
                // the computed bucket end.
                MoveTo(bucket_ + 1);
                continue;
            }
            busy_[static_cast<std::size_t>(run.line)] += to - at;
            at = to;
        }
    }

    // Writes the open bucket and closes it. The last emit, at the next bucket's start with busy_
    // cleared, brings every nonzero counter back to 0.
    void Finish() {
        Emit();
        MoveTo(bucket_ + 1);
        Emit();
    }

  private:
    int64_t BucketOf(double t) const {
        // floor puts times just before the origin in bucket -1 rather than 0, and Add raises such
        // buckets to the current one.
        return static_cast<int64_t>(std::floor((t - origin_) / width_));
    }

    // A counter is written at the bucket's start time only when its percent moves by at least
    // 0.005, the smallest step two decimals show. The cap of 100 holds when rounded run edges add
    // up to more than a bucket's width.
    void Emit() {
        const double time = origin_ + static_cast<double>(bucket_) * width_;
        for (std::size_t i = 0; i < busy_.size(); ++i) {
            const double percent = std::min(100.0, busy_[i] * 100.0 / width_);
            if (std::fabs(percent - shown_[i]) >= 0.005) {
                writer_.Counter(static_cast<int32_t>(i), time, percent);
                shown_[i] = percent;
            }
        }
    }

    // Closes the current bucket and every empty one up to `bucket`.
    void MoveTo(int64_t bucket) {
        Emit();
        std::fill(busy_.begin(), busy_.end(), 0.0);
        // Skipped buckets are all empty, so one emit at the first of them writes the zeros. Later
        // empty buckets would write nothing new, so bucket_ jumps straight to `bucket`.
        if (bucket > bucket_ + 1) {
            ++bucket_;
            Emit();
        }
        bucket_ = bucket;
    }

    TraceEventWriter& writer_;
    double origin_;
    double width_;
    int64_t bucket_ = 0;
    std::vector<double> busy_;
    std::vector<double> shown_;
};

std::string Hex(uint32_t value) {
    // Eight zero-padded hex digits, for example 255 becomes "0x000000ff".
    return StrFormat("0x%8.8x", value);
}

// `owner` is CpuOwnership's current line after this record, so the instant sits on the track that
// was running. Names and result texts come from ListedEvents, so they match the listing.
void WriteInstant(TraceEventWriter& writer,
                  ListedEvents& events,
                  int32_t owner,
                  const EventRecord& r,
                  const EventLine& line) {
    const double t = line.time;
    switch (r.type) {
        case kEventTaskAutostop:
            writer.Instant(owner, t, "autostop", "task").Args().Text("task", events.Name(r.handle));
            break;
        case kEventSsrEntry:
        case kEventLsrSsrEntry:
        case kEventPortalEntry: {
            // Service, LSR-called service and portal entries are handled alike. ParameterCount
            // decides how many of p1..p6 appear, and each is rendered by its kind.
            const ServiceMatch& s = events.Service(r.ssrId);
            JsonEvent e = writer.Instant(owner, t, s.name,
                                         r.type == kEventPortalEntry ? "portal" : "service");
            e.Args().Text("caller", events.Subject(r));
            static constexpr const char* kKeys[] = {"p1", "p2", "p3", "p4", "p5", "p6"};
            const int n = events.ParameterCount(s);
            for (int i = 1; i <= n; ++i)
                e.Text(kKeys[i - 1], events.Parameter(r, s, i));
            break;
        }
        case kEventSsrExit:
        case kEventLsrSsrExit:
        case kEventPortalExit: {
            const ServiceMatch& s = events.Service(r.ssrId);
            writer
                .Instant(owner, t, s.name + " return",
                         r.type == kEventPortalExit ? "portal" : "service")
                .Args()
                .Text("caller", events.Subject(r))
                .Text("result", ListedEvents::Result(line));
            break;
        }
        case kEventLsrInvoke: {
            // p1 names the subject, p2 the invoked LSR, and p3 is shown in hex as the raw
            // parameter.
            const std::string lsr = events.Name(r.p2);
            writer.Instant(owner, t, "invoke " + lsr, "invoke")
                .Args()
                .Text("subject", events.Name(r.p1))
                .Text("lsr", lsr)
                .Text("param", Hex(r.p3));
            break;
        }
        case kEventError:
        case kEventErrorWithOffset: {
            // The error name read from the listed line both names the instant and is repeated in
            // args beside the numeric p1.
            const std::string_view error = ListedEvents::ErrorName(line);
            writer.Instant(owner, t, error, "error")
                .Args()
                .Text("source", events.ErrorSource(r.handle))
                .Text("error", error)
                .Integer("number", r.p1);
            break;
        }
        case kEventUserEvent: {
            // p1 names the user event, and the values come from p2..p7, as many as the listed line
            // shows.
            const std::string name = events.Name(r.p1);
            JsonEvent e = writer.Instant(owner, t, name, "user");
            e.Args().Text("event", name);
            static constexpr const char* kKeys[] = {"u1", "u2", "u3", "u4", "u5", "u6"};
            const uint32_t values[] = {r.p2, r.p3, r.p4, r.p5, r.p6, r.p7};
            const int count = ListedEvents::UserValueCount(line);
            for (int i = 0; i < count; ++i)
                e.Text(kKeys[i], Hex(values[i]));
            break;
        }
        case kEventUserPrint: {
            const std::string_view text = ListedEvents::PrintText(line);
            writer.Instant(owner, t, text, "user")
                .Args()
                .Text("task", events.Name(r.handle))
                .Text("text", text);
            break;
        }
        default:  // switches, enters and exits show as runs
            break;
    }
}

}  // namespace

void WriteTraceEventJson(const EventTrace& trace,
                         ListedEvents& events,
                         BufferedFile& out,
                         TraceEventTotals& totals) {
    TraceEventWriter writer(trace, out, totals);
    CpuOwnership cpu(trace);
    CpuCounters counters(trace, writer);
    // Runs of lines without a track are dropped here, so neither the writer nor the counters see
    // them.
    const auto run = [&](const CpuRun& r) {
        if (!HasTrack(trace.lines()[static_cast<std::size_t>(r.line)]))
            return;
        writer.Run(r);
        counters.Add(r);
    };
    writer.Begin();
    writer.Tracks();
    double last = trace.firstTime();
    events.ForEach([&](int32_t, const EventRecord& r, const EventLine& line) {
        // After the first output error every later record is skipped, and totals.listed then
        // counts only the lines taken in before it.
        if (out.error())
            return;
        ++totals.listed;
        // Feed runs first, so Owner() is read after this record has been applied.
        cpu.Feed(r, run);
        WriteInstant(writer, events, cpu.Owner(), r, line);
        last = line.time;
    });
    // The last listed line's time, or firstTime when nothing was listed, closes the final run. The
    // counters finish after that run is added, and End closes the array after all events.
    cpu.Finish(last, run);
    counters.Finish();
    writer.End();
}

}  // namespace kvo
