// The session's table update against a simulated target as the port: the
// live start-up runs once per capture only while the plug-in answers, the
// capture's own tables stay, missing ones are read from the target, and a
// session on data files alone sends nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

#include "viewer/app/app_session.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/memmap/memory_region.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCaptureTracelensVersion = 0x25;

// The viewer's end of the live link: requests reach the target only while
// the channel runs; the plug-in's command 6 (stop link) ends it.
class LinkPort : public TargetPort {
  public:
    explicit LinkPort(SimulatedTarget& target) : target_(target) {}
    bool IsUp() const override { return running && target_.IsUp(); }
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override {
        return running && target_.Read(address, destination, memorySpace, timeoutMs);
    }
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override {
        return running && target_.Write(address, source, timeoutMs);
    }
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override {
        if (!running)
            return std::nullopt;
        return target_.LookUp(name, timeoutMs);
    }
    std::atomic<bool> running{true};

  private:
    SimulatedTarget& target_;
};

// The program around the session: its link (when it has one) starts the
// channel again whenever asked; the program's end is recorded.
class TestSessionHost : public AppSessionHost {
  public:
    void RefreshWindow(int, int) override {}
    void ShowDataFilePath(const std::string& path) override { shownPath = path; }
    void EndProgram(int exitCode) override { endedWith = exitCode; }
    TargetPort* StartChannel() override {
        if (link == nullptr)
            return nullptr;
        link->running = true;
        return link;
    }
    void ShowMessageLater(const std::string&) override {}
    void RequestRepaint() override {}

    LinkPort* link = nullptr;
    std::string shownPath;
    int endedWith = -1;
};

// A private data folder for one test, with the settings naming a capture.
class LiveStartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvo-live-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        home_ = name.data();
        if (const char* old = std::getenv("TRACELENS_HOME"))
            oldHome_ = old;
        hadHome_ = std::getenv("TRACELENS_HOME") != nullptr;
        ::setenv("TRACELENS_HOME", home_.c_str(), 1);
        AppSettings() = ViewerSettings{};
        layout_ = TargetImageBuilder(targetConfig_).Build(target_);
    }

    void TearDown() override {
        session_.reset();
        AppSettings() = ViewerSettings{};
        if (hadHome_)
            ::setenv("TRACELENS_HOME", oldHome_.c_str(), 1);
        else
            ::unsetenv("TRACELENS_HOME");
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // Writes the capture and names it as the current data file.
    void WriteCapture(const CaptureBuilder& capture, const std::string& file = "Data_Live.kvo") {
        ASSERT_TRUE(capture.WriteTo(home_ + "/" + file));
        RecentDataFileSettings recent;
        recent.dataPath = home_;
        recent.currentDataFile = file;
        auto table = RecentDataFilesDirectives(recent);
        ASSERT_GT(WriteSection(SettingsFilePath(), table, kRecentDataFilesSection), 0);
    }

    static CaptureBuilder WithTables() {
        CaptureBuilder b;
        b.tracelensVersion = kCaptureTracelensVersion;
        b.AddHandle(0x1001, 0x3000, "CapturedIdle");
        b.AddHandle(0x1002, 0x3010, "CapturedWorker");
        b.AddTask(0x1001, "CapturedIdle");
        b.AddTask(0x1002, "CapturedWorker");
        return b;
    }

    static CaptureBuilder WithoutTables() {
        CaptureBuilder b;
        b.tracelensVersion = kCaptureTracelensVersion;
        return b;
    }

    // A session linked to the target, or with no link at all.
    AppSession& Open(bool linked) {
        host_.link = linked ? &link_ : nullptr;
        session_ = std::make_unique<AppSession>(notifier_, dialogs_, host_);
        session_->PrepareSession(kLoadModeStartup);
        return *session_;
    }

    // A new capture named in the settings, loaded as a refresh does it.
    void Reload(const CaptureBuilder& capture, const std::string& file) {
        WriteCapture(capture, file);
        session_->ClearDataLoaded();
        session_->PrepareSession(kLoadModeReload);
    }

    uint32_t TlReady() const { return target_.PeekU32(layout_.tlReadyAddress); }

    std::vector<uint32_t> TlReadyWrites() const {
        std::vector<uint32_t> values;
        for (const auto& w : target_.Writes()) {
            if (w.address == layout_.tlReadyAddress && w.bytes.size() == 4) {
                values.push_back(w.bytes[0] | (w.bytes[1] << 8) | (w.bytes[2] << 16) |
                                 (static_cast<uint32_t>(w.bytes[3]) << 24));
            }
        }
        return values;
    }

    std::string SettingsText() const {
        std::ifstream in(SettingsFilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string home_;
    std::string oldHome_;
    bool hadHome_ = false;
    SimulatedTargetConfig targetConfig_;
    SimulatedTarget target_;
    SimulatedTargetLayout layout_;
    LinkPort link_{target_};
    RecordingNotifier notifier_;
    ScriptedFileDialogs dialogs_;
    TestSessionHost host_;
    std::unique_ptr<AppSession> session_;
};

TEST_F(LiveStartupTest, FirstTableUpdateRunsTheStartUpOnce) {
    WriteCapture(WithTables());
    AppSession& session = Open(true);
    ASSERT_TRUE(session.trace()->flags().dataLoaded);
    // Loading the capture asks nothing of the target.
    EXPECT_EQ(target_.LookUpRequests(), 0u);
    EXPECT_EQ(target_.ReadRequests(), 0u);

    session.UpdateTables();
    EXPECT_TRUE(session.LiveTarget());
    EXPECT_TRUE(session.kernel()->initialised());
    EXPECT_EQ(session.kernel()->kernelVersion(), layout_.kernelVersion);
    // The handshake: the first start's word becomes 1, then the viewer takes over.
    EXPECT_EQ(TlReadyWrites(), (std::vector<uint32_t>{1, 119}));
    EXPECT_EQ(TlReady(), 119u);
    // The event mask came from the target.
    EXPECT_EQ(session.eventBufEnable, session.trace()->config().EventBufferEnable().value);
    EXPECT_NE(session.trace()->config().EventBufferEnable().address, 0u);
    // The capture's tables were kept; the control blocks added their names.
    HandleTable& handles = session.kernel()->handleTable();
    EXPECT_EQ(handles.taskRecordCount(), 2);
    EXPECT_EQ(handles.TaskName(2), "CapturedWorker");
    EXPECT_EQ(session.kernel()->state().controlBlockTablesLoaded, 1u);
    EXPECT_GT(handles.handleCount(), 2u);

    // Later updates of the same capture ask nothing more.
    const uint32_t lookUps = target_.LookUpRequests();
    const uint32_t reads = target_.ReadRequests();
    session.UpdateTables();
    handles.HandleName(0x1002, true);
    EXPECT_EQ(target_.LookUpRequests(), lookUps);
    EXPECT_EQ(target_.ReadRequests(), reads);
    EXPECT_EQ(TlReadyWrites().size(), 2u);
    EXPECT_EQ(host_.endedWith, -1);
}

TEST_F(LiveStartupTest, CaptureWithoutTablesGetsThemFromTheTarget) {
    WriteCapture(WithoutTables());
    AppSession& session = Open(true);
    EXPECT_EQ(session.kernel()->handleTable().taskRecordCount(), 0);

    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());
    const HandleTable& handles = session.kernel()->handleTable();
    // Every configured task has its record, read from its control block.
    EXPECT_EQ(handles.taskRecordCount(), static_cast<int32_t>(layout_.taskTcbs.size()));
    ASSERT_FALSE(layout_.taskTcbs.empty());
    EXPECT_EQ(handles.taskRecords()[1].tcbAddress(), layout_.taskTcbs.front());
    EXPECT_GE(handles.handleCount(), layout_.handleCount);
    EXPECT_EQ(session.kernel()->state().handlesRead, 1u);
    EXPECT_EQ(session.kernel()->state().taskRecordsRead, 1u);
}

TEST_F(LiveStartupTest, ReloadReArmsTheCheckAndARestartedTargetIsReadAgain) {
    WriteCapture(WithTables());
    AppSession& session = Open(true);
    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());

    // A new capture: the check runs again but finds the target as it was,
    // so the handshake is not repeated.
    Reload(WithTables(), "Data_Second.kvo");
    EXPECT_EQ(session.kernel()->state().recheck, 1u);
    EXPECT_FALSE(session.LiveTarget());
    const uint32_t lookUps = target_.LookUpRequests();
    session.UpdateTables();
    EXPECT_TRUE(session.LiveTarget());
    EXPECT_EQ(session.kernel()->state().recheck, 0u);
    EXPECT_GT(target_.LookUpRequests(), lookUps);
    EXPECT_EQ(TlReadyWrites().size(), 2u);

    // The target restarts: the next capture's check runs the full start-up.
    target_.PokeU32(layout_.tlReadyAddress, 0x11223344);
    Reload(WithTables(), "Data_Third.kvo");
    session.UpdateTables();
    EXPECT_TRUE(session.LiveTarget());
    EXPECT_EQ(TlReady(), 119u);
    EXPECT_EQ(TlReadyWrites().back(), 119u);
    EXPECT_EQ(TlReadyWrites().size(), 3u);
    EXPECT_EQ(session.kernel()->handleTable().TaskName(1), "CapturedIdle");
}

struct FileOnlyCase {
    const char* name;
    bool withPort;  // a port that does not answer, else no link at all
};

class FileOnlySession : public LiveStartupTest,
                        public ::testing::WithParamInterface<FileOnlyCase> {};

TEST_P(FileOnlySession, NeverRequestsAnythingAndKeepsTheCapture) {
    WriteCapture(WithTables());
    target_.SetUp(false);
    AppSession& session = Open(GetParam().withPort);
    for (int i = 0; i < 3; ++i)
        session.UpdateTables();
    HandleTable& handles = session.kernel()->handleTable();
    EXPECT_EQ(handles.TaskName(1), "CapturedIdle");
    EXPECT_EQ(handles.HandleName(0x1002, true), "CapturedWorker");
    EXPECT_EQ(handles.HandleName(0x2002, true), "0x00002002");
    EXPECT_FALSE(session.LiveTarget());
    EXPECT_FALSE(session.kernel()->initialised());
    EXPECT_EQ(target_.LookUpRequests(), 0u);
    EXPECT_EQ(target_.ReadRequests(), 0u);
    EXPECT_TRUE(target_.Writes().empty());

    // A reload asks again; the plug-in is up by then.
    if (GetParam().withPort) {
        target_.SetUp(true);
        Reload(WithTables(), "Data_Later.kvo");
        session.UpdateTables();
        EXPECT_TRUE(session.LiveTarget());
        EXPECT_EQ(TlReady(), 119u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions,
                         FileOnlySession,
                         ::testing::Values(FileOnlyCase{"PortDown", true},
                                           FileOnlyCase{"NoLink", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveStartupTest, SettingsFileVersionIsSyncedOnceAndConfigsReadEachStartUp) {
    {
        TracelensConfigSettings old;
        old.iniFileVersion = 2;
        auto table = TracelensConfigsDirectives(old);
        ASSERT_GT(WriteSection(SettingsFilePath(), table, kTracelensConfigsSection), 0);
    }
    WriteCapture(WithTables());
    AppSession& session = Open(true);
    // Not before the kernel model is read from the target.
    EXPECT_EQ(SettingsText().find(kTopLevelItemSortSection), std::string::npos);

    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());
    std::string text = SettingsText();
    EXPECT_NE(text.find(kTopLevelItemSortSection), std::string::npos);
    EXPECT_NE(text.find("iniFileVersion = 3"), std::string::npos) << text;
    EXPECT_NE(text.find("TracelensVersion = 37"), std::string::npos) << text;

    // Put the file back to an old layout and a new font size; a restarted
    // target reads [CONFIGS] again but the layout check is not repeated.
    {
        TracelensConfigSettings old;
        old.iniFileVersion = 1;
        auto table = TracelensConfigsDirectives(old);
        ASSERT_GT(WriteSection(SettingsFilePath(), table, kTracelensConfigsSection), 0);
        ConfigSettings configs;
        configs.clientFontSize = 17;
        auto configsTable = ConfigsDirectives(configs);
        ASSERT_GT(WriteSection(SettingsFilePath(), configsTable, kConfigsSection), 0);
    }
    target_.PokeU32(layout_.tlReadyAddress, 0x11223344);
    Reload(WithTables(), "Data_Second.kvo");
    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());
    EXPECT_EQ(AppSettings().configs.clientFontSize, 17);
    text = SettingsText();
    EXPECT_NE(text.find("iniFileVersion = 1"), std::string::npos) << text;
}

TEST_F(LiveStartupTest, TableUpdateBuildsTheMapTheResourceRowsAndTheProfile) {
    CaptureBuilder capture = WithTables();
    MemoryRegion region;
    region.start = 0x20000000;
    region.end = 0x20000FFF;
    region.size = 0x1000;
    region.type = 1;
    region.name = "ram";
    const auto record = EncodeMemoryRegion(region);
    capture.AddRegion(record);
    capture.resourceUsage.assign(480, 0);
    // Resource 3 (the heap): total 10, used 4, peak 6.
    capture.resourceUsage[3 * 24 + 12] = 10;
    capture.resourceUsage[3 * 24 + 16] = 4;
    capture.resourceUsage[3 * 24 + 20] = 6;
    capture.EnableProfile(4, 2, 100, 10);
    WriteCapture(capture);
    AppSession& session = Open(true);
    ASSERT_EQ(session.kernel()->state().memoryMapState, 0u);
    ASSERT_NE(layout_.numTasks, 2u);

    session.UpdateTables();
    EXPECT_EQ(session.kernel()->state().memoryMapState, 1u);
    EXPECT_FALSE(session.memoryMap().DisplayList().empty());
    ASSERT_EQ(session.resourceRows().size(), MemUsageShownRows(0x520).size());
    bool sawHeap = false;
    for (const ResourceUsageRow& row : session.resourceRows()) {
        if (row.row.index != 3)
            continue;
        sawHeap = true;
        EXPECT_EQ(row.figures.total, 10u);
        EXPECT_EQ(row.figures.used, 4u);
        EXPECT_EQ(row.figures.peak, 6u);
    }
    EXPECT_TRUE(sawHeap);
    // The live start-up brought the target's task count into the record; the
    // capture's counters stay laid out by the capture's own.
    ASSERT_TRUE(session.LiveTarget());
    EXPECT_EQ(session.trace()->config().NumTasks(), layout_.numTasks);
    EXPECT_TRUE(session.trace()->profile().ready);
    EXPECT_EQ(session.trace()->profile().columns, 2u + ProfileTable::kExtraColumns);
}

TEST_F(LiveStartupTest, LiveStartUpResetsTheProfileAndTheCaptureBringsItsFramesBack) {
    // A capture without profile frames: the table takes the target's size.
    WriteCapture(WithTables());
    AppSession& session = Open(true);
    ASSERT_FALSE(session.trace()->profile().ready);
    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());
    const ProfileTable& sized = session.trace()->profile();
    EXPECT_TRUE(sized.ready);
    EXPECT_EQ(sized.columns, layout_.numTasks + ProfileTable::kExtraColumns);
    EXPECT_EQ(sized.frameCapacity, session.trace()->config().ProfileFrameCount());
    EXPECT_EQ(sized.UsableFrameCount(), 0u);

    // A capture with frames keeps them through the target's reset.
    CaptureBuilder framed = WithTables();
    framed.EnableProfile(4, 2, 100, 10);
    target_.PokeU32(layout_.tlReadyAddress, 0x11223344);  // restarted: full start-up
    Reload(framed, "Data_Framed.kvo");
    const std::vector<uint32_t> counters = session.trace()->profile().counters;
    ASSERT_FALSE(counters.empty());
    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());
    EXPECT_EQ(session.trace()->profile().counters, counters);
    EXPECT_EQ(session.trace()->profile().columns, 2u + ProfileTable::kExtraColumns);
}

TEST_F(LiveStartupTest, StoppedLinkIsStartedAgainBeforeThePing) {
    WriteCapture(WithTables());
    AppSession& session = Open(true);
    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());

    link_.running = false;  // the plug-in sent command 6 (stop link)
    Reload(WithTables(), "Data_Second.kvo");
    session.UpdateTables();
    EXPECT_TRUE(link_.running);
    EXPECT_TRUE(session.LiveTarget());
    EXPECT_EQ(session.kernel()->handleTable().TaskName(2), "CapturedWorker");
}

TEST_F(LiveStartupTest, OpeningTheStartedCaptureAgainMarksAStackRescan) {
    WriteCapture(WithTables());
    AppSession& session = Open(true);
    const std::string started = home_ + "/Data_Live.kvo";
    session.modeText = started;  // the program was started for this capture
    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());
    EXPECT_FALSE(session.scanner()->RescanNeeded());

    dialogs_.answers.push_back(started);
    ASSERT_TRUE(session.files()->OpenDataFileDialog());
    EXPECT_TRUE(session.scanner()->RescanNeeded());
    EXPECT_EQ(host_.shownPath, started);

    WriteCapture(WithTables(), "Data_Other.kvo");
    dialogs_.answers.push_back(home_ + "/Data_Other.kvo");
    ASSERT_TRUE(session.files()->OpenDataFileDialog());
    EXPECT_FALSE(session.scanner()->RescanNeeded());
    EXPECT_EQ(host_.shownPath, home_ + "/Data_Other.kvo");
}

// Kernels 4.3.0 to 4.4.0 keep a heap control block; the live start-up puts
// it into the memory map, and later captures of the same target show it too.
class HeapControlSession : public LiveStartupTest, public ::testing::WithParamInterface<uint32_t> {
  protected:
    void SetUp() override {
        targetConfig_.kernelVersion = GetParam();
        LiveStartupTest::SetUp();
    }
    std::vector<DisplayEntry> HeapEntries() {
        std::vector<DisplayEntry> found;
        for (const DisplayEntry& entry : session_->memoryMap().DisplayList()) {
            if (entry.region.name == "kvo_heap")
                found.push_back(entry);
        }
        return found;
    }
};

TEST_P(HeapControlSession, ReachesTheMemoryMap) {
    const uint32_t version = GetParam();
    WriteCapture(WithTables());
    AppSession& session = Open(true);
    session.UpdateTables();
    ASSERT_TRUE(session.LiveTarget());
    if (version < 0x430 || version > 0x440) {
        EXPECT_TRUE(HeapEntries().empty());
        return;
    }
    const uint32_t size = version >= 0x440 ? 24 : 20;
    MemoryRegion expected;
    expected.start = target_.Symbol("kvo_heap")->address;
    expected.end = expected.start + size - 1;
    expected.size = size;
    expected.type = 0x400001;
    expected.name = "kvo_heap";
    // The first capture, a later one without the block, and one that
    // carries the same block itself: each shows it once.
    CaptureBuilder carrying = WithTables();
    carrying.AddRegion(EncodeMemoryRegion(expected));
    const CaptureBuilder later[] = {WithTables(), carrying};
    for (int capture = 0; capture < 3; ++capture) {
        if (capture > 0) {
            Reload(later[capture - 1], StrFormat("Data_%d.kvo", capture));
            session.UpdateTables();
        }
        const std::vector<DisplayEntry> heap = HeapEntries();
        ASSERT_EQ(heap.size(), 1u) << "capture " << capture;
        const MemoryRegion& region = heap[0].region;
        EXPECT_EQ(region.start, expected.start);
        EXPECT_EQ(region.size, size);
        EXPECT_EQ(region.end, expected.end);
        EXPECT_EQ(region.type, 0x400001u);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels,
                         HeapControlSession,
                         ::testing::Values(0x430u, 0x431u, 0x440u, 0x441u, 0x420u),
                         [](const auto& info) { return StrFormat("K%X", info.param); });

}  // namespace
}  // namespace kvo
