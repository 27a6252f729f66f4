// End-to-end runs of `kvotool stats` and the help and version answers of
// the programs: budgets and their exit status on captures of every kernel
// release, CSV quoting of awkward names, unusable arguments and captures,
// and `kvotool info` on a rejected capture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture_temp_dir.h"
#include "capture/millisecond_clock.h"
#include "kvo_version.h"
#include "stats_support.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

using testing::kKvotool;
using testing::ProgramRun;

using CsvRows = std::vector<std::vector<std::string>>;

// RFC 4180 reading: quoted fields may hold commas, quotes (doubled) and
// line breaks.
CsvRows ParseCsv(const std::string& text) {
    // rows starts with one empty row so rows.back() always exists. A text ending in a line break
    // leaves an empty last row, and the end of the function removes it.
    CsvRows rows(1);
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote adds one literal quote and skips its partner. A lone
            // quote ends the quoting, but any characters after it, up to the next comma or line
            // break, still join the same field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            // A quote opens quoting only at the start of a field; a quote later in a field is kept
            // as an ordinary character by the last branch. fieldStarted records that quoting
            // began, so an empty quoted field "" still counts as a field.
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\n') {
            // A bare line break with no field and nothing pushed yet adds no field, so "a\n\nb"
            // parses to [a], [], [b]. After a trailing comma, the row is not empty, so "x,\n"
            // gives [x, ""].
            if (fieldStarted || !field.empty() || !rows.back().empty())
                rows.back().push_back(field);
            field.clear();
            fieldStarted = false;
            rows.emplace_back();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // The last field is pushed only if it or its row holds something; otherwise the empty row left
    // by a final line break is popped below.
    if (!rows.back().empty() || !field.empty())
        rows.back().push_back(field);
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

// The rows of one section, without its header row.
CsvRows Section(const CsvRows& rows, const std::string& name) {
    // Keeps the rows whose first field is `name`, wherever they stand among other sections. The
    // first such row is taken as the header and dropped, and empty rows are skipped.
    CsvRows section;
    bool header = true;
    for (const auto& row : rows) {
        if (row.empty() || row[0] != name)
            continue;
        if (header) {
            header = false;
            continue;
        }
        section.push_back(row);
    }
    return section;
}

// Each test skips when the kvotool binary is absent. Tool sends standard error to one file in the
// fixture's folder; the shell's 2> truncates it, so each run reads only its own messages.
class StatsCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kKvotool))
            GTEST_SKIP() << "kvotool not built";
    }

    ProgramRun Tool(const std::vector<std::string>& args) {
        return testing::RunProgram(kKvotool, args, dir.File("stderr.txt"));
    }

    testing::CaptureTempDir dir;
};

// Columns of a "line" row of the CSV form.
enum LineColumn { kName = 1, kKind, kHandle, kCpu, kRuns, kRunTime, kUsed, kSize, kStackPercent };

TEST_F(StatsCommandTest, BudgetsDecideTheExitStatusOnEveryKernel) {
    // Every kernel release the simulator writes gets its own capture file, named by its version,
    // for example k520.kvo for 0x520.
    for (const uint32_t kernel : testing::kSimulatedKernels) {
        SCOPED_TRACE(StrFormat("kernel 0x%x", kernel));
        const std::string file = dir.File(StrFormat("k%x.kvo", kernel));
        ASSERT_TRUE(testing::WriteSimulatedCapture(file, kernel));

        const ProgramRun csv = Tool({"stats", file, "--format", "csv"});
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        const CsvRows lines = Section(ParseCsv(csv.out), "line");
        ASSERT_GE(lines.size(), 3u);
        // The busiest line, and a task with the most of its stack used.
        std::string busy;
        double busyShare = -1.0;
        std::string deep;
        double deepShare = -1.0;
        for (const auto& row : lines) {
            // A line row has 11 fields: field 0 is the section name "line", fields 1 to 9 follow
            // LineColumn, and the last field is not read here.
            ASSERT_EQ(row.size(), 11u);
            // Empty cells hold no figure and are skipped. Starting from -1 lets the first figure
            // win, and the strict comparison keeps the first row on ties.
            if (!row[kCpu].empty() && std::atof(row[kCpu].c_str()) > busyShare) {
                busyShare = std::atof(row[kCpu].c_str());
                busy = row[kName];
            }
            if (!row[kStackPercent].empty() && std::atof(row[kStackPercent].c_str()) > deepShare) {
                deepShare = std::atof(row[kStackPercent].c_str());
                deep = row[kName];
            }
        }
        // A busiest share above 1% keeps the budget 0.5 below it positive, so the over-budget run
        // below gets a valid percentage.
        ASSERT_GT(busyShare, 1.0);

        // This shows both "--opt value" and "--opt=value" forms and wildcard budgets, plus a named
        // budget 0.5 above the busiest share. std::to_string prints six decimals, so 12.34 becomes
        // "12.840000". The run must pass with nothing on standard error.
        const ProgramRun within = Tool({"stats", file, "--max-cpu", "*=100", "--max-stack=*=1000",
                                        "--max-cpu", busy + "=" + std::to_string(busyShare + 0.5)});
        EXPECT_EQ(within.exitCode, 0) << within.err;
        EXPECT_EQ(within.err, "");

        // The budget carries a trailing "%" and sits 0.5 under the share, so exit status 3 and a
        // message naming the line are expected.
        const ProgramRun over =
            Tool({"stats", file, "--max-cpu", busy + "=" + std::to_string(busyShare - 0.5) + "%"});
        EXPECT_EQ(over.exitCode, 3);
        EXPECT_NE(over.err.find("CPU budget exceeded: " + busy + " "), std::string::npos)
            << over.err;
        EXPECT_FALSE(over.out.empty());  // the figures are still printed

        // This is checked only when some stack share exceeds 1%, for the same reason as the CPU
        // case: the budget must stay positive.
        if (deepShare > 1.0) {
            const ProgramRun stack =
                Tool({"stats", file, "--max-stack", deep + "=" + std::to_string(deepShare - 0.5)});
            EXPECT_EQ(stack.exitCode, 3);
            EXPECT_NE(stack.err.find("stack budget exceeded: " + deep + " "), std::string::npos)
                << stack.err;
        }
        // Every line with a share breaks a zero budget: one breach each.
        const ProgramRun all = Tool({"stats", file, "--max-cpu", "*=0"});
        // With "*=0", every line whose share is above zero must breach. A line whose printed share
        // is 0 may or may not breach, so the count is bounded between the two tallies below.
        EXPECT_EQ(all.exitCode, 3);
        std::size_t visibleShare = 0;
        std::size_t withRow = 0;
        for (const auto& row : lines) {
            visibleShare += !row[kCpu].empty() && std::atof(row[kCpu].c_str()) > 0.0;
            withRow += !row[kCpu].empty();
        }
        std::size_t breaches = 0;
        // Counts the breach messages; each search resumes one character past the last hit.
        for (std::size_t at = all.err.find("CPU budget exceeded"); at != std::string::npos;
             at = all.err.find("CPU budget exceeded", at + 1))
            ++breaches;
        EXPECT_GE(breaches, visibleShare);
        EXPECT_LE(breaches, withRow);
    }
}

// A capture whose task names hold the CSV and JSON special characters.
CaptureBuilder AwkwardNames() {
    // These are the two tasks of a 0x520 capture. One name holds a comma and double quotes; the
    // other holds a backslash and a byte above 0x7F.
    CaptureBuilder b;
    b.kernelVersion = 0x520;
    KernelConfigRecord& c = b.config;
    testing::SetMillisecondClock(c);
    b.AddHandle(0x1001, 0, "Rx,\"fast\"");
    b.AddHandle(0x1002, 0, "Tx\\\xe9");
    b.AddTask(0x1001, "Rx,\"fast\"");
    b.AddTask(0x1002, "Tx\\\xe9");
    uint32_t stamp = 100;
    for (int i = 0; i < 6; ++i) {
        // Six records with stamps from 100 to 600 in steps of 100, alternating handle 0x1001 (even
        // i) and 0x1002 (odd i).
        b.AddRecord({CaptureBuilder::HeaderWord(9, 4), stamp, i % 2 ? 0x1002u : 0x1001u, 0x18});
        stamp += 100;
    }
    return b;
}

TEST_F(StatsCommandTest, CsvQuotesNamesWithCommasAndQuotes) {
    const std::string file = dir.Write(AwkwardNames());
    const ProgramRun run = Tool({"stats", file, "--format=csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Quoting doubles the inner quotes, so Rx,"fast" appears as "Rx,""fast""" in the raw CSV.
    // Parsing back must return both names exactly, in order, with the backslash and high byte
    // unchanged.
    EXPECT_NE(run.out.find("line,\"Rx,\"\"fast\"\"\",task,"), std::string::npos) << run.out;
    std::vector<std::string> names;
    for (const auto& row : Section(ParseCsv(run.out), "line")) {
        EXPECT_EQ(row.size(), 11u);
        if (row[kKind] == "task")
            names.push_back(row[kName]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Rx,\"fast\"", "Tx\\\xe9"}));
}

TEST_F(StatsCommandTest, UnusableArgumentsAndCaptures) {
    // A config size of 1234 makes the capture one the tool rejects. The good copy is written from
    // the same builder without that change.
    CaptureBuilder rejected = AwkwardNames();
    rejected.configSize = 1234;
    const std::string bad = dir.Write(rejected, "bad.kvo");
    const std::string good = dir.Write(AwkwardNames(), "good.kvo");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* err;
    } cases[] = {
        {{"stats", dir.File("missing.kvo")}, 2, "could not be opened"},
        {{"stats"}, 2, "no capture given"},
        {{"stats", good, "--format", "xml"}, 2, "unknown format"},
        {{"stats", good, "--max-cpu", "Rx"}, 2, "not NAME=PERCENT"},
        {{"stats", good, "--max-cpu", "Rx=lots"}, 2, "percentage"},
        {{"stats", good, "--max-stack", "Rx=-5"}, 2, "percentage"},
        {{"stats", good, "--max-cpu", "NoSuchTask=5"}, 2, "'NoSuchTask'"},
        {{"stats", bad}, 1, "Structure sizes"},
    };
    for (const auto& c : cases) {
        // The last argument tells each case apart in failure output. Usage errors expect exit 2,
        // the rejected capture expects 1, and none may print to standard output.
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = Tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(StatsCommandTest, InfoShowsTheHeaderOfARejectedCapture) {
    CaptureBuilder rejected = AwkwardNames();
    rejected.configSize = 1234;
    const ProgramRun run = Tool({"info", dir.Write(rejected)});
    EXPECT_EQ(run.exitCode, 1);
    // info still exits 1 but prints the header. The version, the config size and the rejection
    // message must appear in that order.
    const std::size_t header = run.out.find("kernel version: 0x520\n");
    const std::size_t size = run.out.find("config size: 1234\n");
    const std::size_t message = run.out.find("message: TracelensError: Please capture new data");
    ASSERT_NE(header, std::string::npos) << run.out;
    ASSERT_NE(size, std::string::npos) << run.out;
    ASSERT_NE(message, std::string::npos) << run.out;
    EXPECT_LT(header, size);
    EXPECT_LT(size, message);

    // A file cut short shows only the fields it holds.
    const std::string cut = dir.File("cut.kvo");
    {
        // Only the first 10 bytes of a valid capture are written.
        const std::vector<uint8_t> bytes = AwkwardNames().Build();
        std::ofstream out(cut, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), 10);
    }
    const ProgramRun shortRun = Tool({"info", cut});
    EXPECT_EQ(shortRun.exitCode, 1);
    // rfind(text, 0) == 0 tests that the output starts with text.
    EXPECT_EQ(shortRun.out.rfind("kernel version: 0x520\ntracelens version: ", 0), 0u)
        << shortRun.out;
    EXPECT_EQ(shortRun.out.find("data file version"), std::string::npos) << shortRun.out;
}

TEST_F(StatsCommandTest, EveryCommandAnswersHelp) {
    for (const char* command :
         {"info", "events", "stats", "errors", "export", "gen", "serve", "bridge"}) {
        SCOPED_TRACE(command);
        // Each command's --help exits 0 and names "kvotool COMMAND"; "help COMMAND" must print
        // exactly the same text.
        const ProgramRun direct = Tool({command, "--help"});
        EXPECT_EQ(direct.exitCode, 0);
        EXPECT_NE(direct.out.find("kvotool " + std::string(command)), std::string::npos)
            << direct.out;
        const ProgramRun viaHelp = Tool({"help", command});
        EXPECT_EQ(viaHelp.exitCode, 0);
        EXPECT_EQ(viaHelp.out, direct.out);
    }
    const ProgramRun overview = Tool({"help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_NE(overview.out.find("kvotool stats"), std::string::npos);
    // An unknown help topic is a usage error, exit 2.
    EXPECT_EQ(Tool({"help", "nonsense"}).exitCode, 2);
}

// --version and --help need no display: they run with no display named
// and the X11 platform, which would end a program that opened one.
TEST(ProgramVersions, PrintTheProjectVersionWithoutADisplay) {
    testing::CaptureTempDir dir;
    // env -u removes both display variables while the xcb platform is forced, so any attempt to
    // open a display fails the run.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb";
    const struct {
        std::string program;
        const char* name;
    } programs[] = {
        {kKvotool, "kvotool"},
        {KVO_BINARY_DIR "/chronoscope", "chronoscope"},
        {KVO_BINARY_DIR "/regionfit/regionfit", "regionfit"},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        // A program that was not built is passed over rather than failed.
        if (!std::filesystem::exists(p.program))
            continue;  // built without Qt
        const ProgramRun run =
            testing::RunProgram(p.program, {"--version"}, dir.File("err.txt"), noDisplay);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The answer must start with the program name, a space and the project version.
        EXPECT_EQ(run.out.rfind(std::string(p.name) + " " + kKvoVersion, 0), 0u) << run.out;
    }
}

TEST(ChronoscopeCommandLine, HelpAndUnknownOptionsPrintTheUsage) {
    const std::string chronoscope = KVO_BINARY_DIR "/chronoscope";
    if (!std::filesystem::exists(chronoscope))
        GTEST_SKIP() << "chronoscope not built";
    testing::CaptureTempDir dir;
    const ProgramRun help = testing::RunProgram(chronoscope, {"--help"}, dir.File("err.txt"),
                                                "env -u DISPLAY QT_QPA_PLATFORM=xcb");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: chronoscope [FILE.kvo] [-N]", 0), 0u) << help.out;

    // Points both the data folder and the runtime folder at the temporary folder, shell-quoted,
    // and uses the offscreen platform.
    const std::string world = "env TRACELENS_HOME=" + testing::ShellQuoted(dir.path()) +
                              " XDG_RUNTIME_DIR=" + testing::ShellQuoted(dir.path()) +
                              " QT_QPA_PLATFORM=offscreen";
    // Both a long and a short unknown option must exit 2 and print the option's name and the usage
    // on standard error.
    for (const char* option : {"--bogus", "-x"}) {
        const ProgramRun run =
            testing::RunProgram(chronoscope, {"capture.kvo", option}, dir.File("err.txt"), world);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(std::string("unknown option ") + option), std::string::npos);
        EXPECT_NE(run.err.find("usage: chronoscope"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace kvo
