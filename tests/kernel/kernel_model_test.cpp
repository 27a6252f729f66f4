// Start-up checks, messages and version branches of the kernel model.

#include "viewer/kernel/kernel_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "kernel/kernel_session_double.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

using R = KernelConfigRecord;

// Fixture that rebuilds a simulated target from `config` and a fresh model on it at every Start,
// so a test may change `config` and call Start again inside a loop.
class KernelModelTest : public ::testing::Test {
  protected:
    // Builds the target (after tests adjust `config`) and a model on it.
    void Start() {
        target = std::make_unique<SimulatedTarget>();
        TargetImageBuilder builder(config);
        layout = builder.Build(*target);
        ASSERT_NE(layout.kernelVersion, 0u);
        // The previous model is dropped before the record is replaced and a new model is built on
        // it with the recording session attached.
        model.reset();
        record = KernelConfigRecord();
        model = std::make_unique<KernelModel>(record, notifier, session);
        model->SetPort(target.get());
        // Capture fields and session state are reset after the model exists, so the next
        // CheckTarget performs a full first start.
        record.ResetCaptureFields();
        model->state() = SessionState{};
    }
    // CheckTarget runs its checks again only when recheck is 1; without it a second call returns
    // the last result and sends no requests, as the stale-word test shows.
    bool Check() {
        model->state().recheck = 1;
        return model->CheckTarget();
    }
    // Requires the symbol to be defined on the target; the word goes straight into target memory
    // without passing through the model.
    void Poke(const std::string& symbol, uint32_t value) {
        target->PokeU32(target->Symbol(symbol)->address, value);
    }
    SimulatedTargetConfig config;
    test::RecordingKernelSession session;
    std::unique_ptr<SimulatedTarget> target;
    SimulatedTargetLayout layout;
    KernelConfigRecord record;
    RecordingNotifier notifier;
    std::unique_ptr<KernelModel> model;
};

TEST_F(KernelModelTest, VersionWordLimits) {
    struct Case {
        uint32_t version;
        bool ok;
    };
    // Accepted versions run from 0x400 to 0x5FF inclusive; one below or one above that range
    // fails.
    for (const Case c :
         {Case{0x3FF, false}, Case{0x600, false}, Case{0x400, true}, Case{0x5FF, true}}) {
        config.kernelVersion = c.version;
        Start();
        EXPECT_EQ(model->CheckTarget(), c.ok) << std::hex << c.version;
    }
    // A version of 0 (no target at all) fails too, and so does a missing channel.
    KernelConfigRecord fresh;
    fresh.ResetCaptureFields();
    // With no port and no session there is nothing to read, so the check fails without posting any
    // message.
    KernelModel alone(fresh, notifier);
    EXPECT_FALSE(alone.CheckTarget());
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(KernelModelTest, FirstStartHandshake) {
    config.kernelVersion = 0x520;
    Start();
    ASSERT_TRUE(model->CheckTarget());
    std::vector<uint32_t> written;
    // Only writes to the handshake word are kept, in the order the model made them.
    for (const auto& w : target->Writes()) {
        if (w.address == layout.tlReadyAddress)
            written.push_back(LoadLe32(w.bytes.data()));
    }
    // A first start writes 1 and then 119.
    EXPECT_EQ(written, (std::vector<uint32_t>{1, 119}));
}

TEST_F(KernelModelTest, FirstStartWithStaleWordFailsThenRecovers) {
    // The handshake word starts at 1 instead of the first-start value, so the first check fails
    // and the model writes 0.
    config.tlReady = 1;
    Start();
    EXPECT_FALSE(model->CheckTarget());
    EXPECT_EQ(target->PeekU32(layout.tlReadyAddress), 0u);  // wrote 0
    EXPECT_FALSE(model->initialised());
    // Without a reset the check keeps its last result and asks nothing.
    target->ClearRequestLog();
    EXPECT_FALSE(model->CheckTarget());
    EXPECT_EQ(target->ReadRequests() + target->LookUpRequests(), 0u);
    // The target restarts and sets the word again.
    for (uint32_t word : {1u, 3u}) {
        target->PokeU32(layout.tlReadyAddress, word);
        EXPECT_TRUE(Check()) << word;
        EXPECT_EQ(target->PeekU32(layout.tlReadyAddress), 119u);
        target->PokeU32(layout.tlReadyAddress, 0);  // reset: fails again
        EXPECT_FALSE(Check());
    }
}

TEST_F(KernelModelTest, HandshakeWordsThatFail) {
    // 1 and 3 placed in the top byte fail, as do 2 and 0.
    for (uint32_t word : {0x01000000u, 0x03000000u, 2u, 0u}) {
        config.tlReady = 1;
        Start();
        EXPECT_FALSE(model->CheckTarget());
        target->PokeU32(layout.tlReadyAddress, word);
        EXPECT_FALSE(Check()) << std::hex << word;
    }
}

TEST_F(KernelModelTest, MissingTlReadyReadsOldVersionWord) {
    // Without tl_ready the model reads kvoVersion instead; that symbol is missing here too, so the
    // version stays 0.
    config.omitSymbols = {"tl_ready"};
    Start();
    EXPECT_FALSE(model->CheckTarget());
    EXPECT_EQ(model->kernelVersion(), 0u);  // no kvoVersion either
    EXPECT_EQ(record.TracelensReady().value, 0u);
    target->PokeU32(0x20000010, 0x0399);
    target->DefineSymbol("kvoVersion", 0x20000010);
    // 0x399 is now found but lies below 0x400, so the check still fails while the version read is
    // kept.
    EXPECT_FALSE(Check());
    EXPECT_EQ(model->kernelVersion(), 0x399u);
}

TEST_F(KernelModelTest, RestartIsNoticedByTheHandshakeWord) {
    Start();
    ASSERT_TRUE(model->CheckTarget());
    target->ClearRequestLog();
    // With the word still at 119 only a short re-check runs, using fewer than 10 symbol lookups.
    EXPECT_TRUE(Check());  // still 119: no full start-up
    EXPECT_LT(target->LookUpRequests(), 10u);
    // The target was reset: the word reads the first-start value again.
    target->PokeU32(layout.tlReadyAddress, 0x11223344);
    target->ClearRequestLog();
    // The first-start value triggers the full start-up again: more than 30 lookups, and the word
    // is set back to 119.
    EXPECT_TRUE(Check());
    EXPECT_GT(target->LookUpRequests(), 30u);
    EXPECT_EQ(target->PeekU32(layout.tlReadyAddress), 119u);
}

TEST_F(KernelModelTest, KernelMustHaveRunFarEnough) {
    // A kvo_init of 0 fails the check; setting it to 1 and rechecking passes.
    config.kvoInit = 0;
    Start();
    EXPECT_FALSE(model->CheckTarget());
    Poke("kvo_init", 1);
    EXPECT_TRUE(Check());
}

TEST_F(KernelModelTest, UninitialisedConfigurationFails) {
    // Zero ticks per second fails the check as an unset configuration.
    config.ticksPerSecond = 0;
    Start();
    EXPECT_FALSE(model->CheckTarget());
}

TEST_F(KernelModelTest, MissingSymbolDefaults) {
    config.defineStackFill = false;
    config.defineNumErrors = false;
    Start();
    ASSERT_TRUE(model->CheckTarget());
    // Missing stack-fill and error-count symbols fall back to 0xCDCDCDCD and 85, and the error
    // table takes its count from that default.
    EXPECT_EQ(record.StackFillValue().value, 0xCDCDCDCDu);
    EXPECT_EQ(record.StackFillPattern(), 0xCDCDCDCDu);
    EXPECT_EQ(record.NumErrors().value, 85u);
    EXPECT_EQ(model->errorTable()->errorCount(), 85);
}

TEST_F(KernelModelTest, MissingPriorityCountOn52) {
    config.omitSymbols = {"kvo_pri_num", "kvo_pri_up"};
    Start();
    ASSERT_TRUE(model->CheckTarget());
    // A missing priority count leaves 0xFFFFFFFF; each missing symbol posts its own message, in
    // this order, and the check still passes.
    EXPECT_EQ(record.HighestPriority(), 0xFFFFFFFFu);
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{
                  "TracelensError: Please make sure Tracelens includes kvo_pri_num",
                  "TracelensError: Please make sure Tracelens includes kvo_pri_up"}));
}

TEST_F(KernelModelTest, MissingMaxPriorityOn44) {
    // On 4.4.1 a missing cf_max_priority posts one message and does not fail the check.
    config.kernelVersion = 0x441;
    config.omitSymbols = {"cf_max_priority"};
    Start();
    ASSERT_TRUE(model->CheckTarget());
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{
                  "TracelensError: Please make sure Tracelens includes cf_max_priority"}));
}

TEST_F(KernelModelTest, HeapBoundsByRelease) {
    struct Case {
        uint32_t version;
        bool fixedMarkers;
        bool region;
    };
    // Fixed heap markers apply to 0x441 through 0x4FF, and a heap region is added for 0x430, 0x431
    // and 0x440; no case posts a message.
    for (const Case c :
         {Case{0x441, true, false}, Case{0x4FF, true, false}, Case{0x430, false, true},
          Case{0x431, false, true}, Case{0x440, false, true}, Case{0x500, false, false},
          Case{0x520, false, false}, Case{0x420, false, false}}) {
        config.kernelVersion = c.version;
        // Session and notifier outlive Start, so their logs must be cleared for each case.
        session.regions.clear();
        notifier.messages.clear();
        Start();
        ASSERT_TRUE(model->CheckTarget()) << std::hex << c.version;
        EXPECT_TRUE(notifier.messages.empty()) << std::hex << c.version;
        if (c.fixedMarkers) {
            EXPECT_EQ(record.HeapStart(), 0x77770000u);
            EXPECT_EQ(record.HeapEnd(), 0x77777777u);
        } else {
            // The builder's heap sits at the configured start in every layout.
            const uint32_t start = c.version >= 0x430
                                       ? record.HeapStartConfigured()
                                       : target->PeekU32(target->Symbol("kvo_heapmin")->address);
            EXPECT_EQ(record.HeapStart(), start) << std::hex << c.version;
            if (c.version >= 0x430) {
                EXPECT_EQ(record.HeapEnd(), start + record.HeapSize());
            }
        }
        if (c.region) {
            // The heap control block at the symbol's address, 24 bytes from 4.4.0 on.
            const test::AddedRegion heap{"kvo_heap", target->Symbol("kvo_heap")->address,
                                         c.version >= 0x440 ? 24u : 20u, 0x400001u};
            EXPECT_EQ(session.regions, std::vector<test::AddedRegion>{heap})
                << std::hex << c.version;
        } else {
            EXPECT_TRUE(session.regions.empty()) << std::hex << c.version;
        }
        // 4.3.0 keeps its heap control in a scratch record.
        EXPECT_EQ(record.HeapControl().address != 0,
                  c.version >= 0x431 && !(c.version >= 0x441 && c.version < 0x500));
    }
}

TEST_F(KernelModelTest, MissingHeapControlIsFatalOn431) {
    config.kernelVersion = 0x431;
    config.omitSymbols = {"kvo_heap"};
    Start();
    // On 4.3.1 the heap control block is required, so its absence fails the check with exactly one
    // message.
    EXPECT_FALSE(model->CheckTarget());
    EXPECT_EQ(
        notifier.messages,
        (std::vector<std::string>{"TracelensError: Could not read kvo_heap from the target"}));
}

TEST_F(KernelModelTest, MissingHeapSymbolsAreReportedButNotFatal) {
    struct Case {
        uint32_t version;
        std::vector<std::string> omit;
        const char* message;
    };
    const Case cases[] = {
        {0x520, {"eh_hvp"}, "TracelensError: Could not read eh_hvp from the target - eheap"},
        {0x510, {"hvp"}, "TracelensError: Could not read hvp or eh_hvp from the target - eheap"},
        {0x410,
         {"ob_adar"},
         "TracelensError: ob_adar not found. Build the ondrel lib with debug symbolics."},
    };
    // Each case posts exactly its one message while the check passes; 5.2 names eh_hvp alone and
    // 5.1 names hvp or eh_hvp.
    for (const Case& c : cases) {
        config.kernelVersion = c.version;
        config.omitSymbols = c.omit;
        notifier.messages.clear();
        Start();
        EXPECT_TRUE(model->CheckTarget());
        EXPECT_EQ(notifier.messages, std::vector<std::string>{c.message});
    }
}

TEST_F(KernelModelTest, DiagnosticsReportTheHandshakeWord) {
    // A diagnostics value of 4 makes the first start report the handshake word's address and the
    // first-start value, printed in decimal.
    session.diagnostics = 4;
    Start();
    ASSERT_TRUE(model->CheckTarget());
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], StrFormat("tl_ready address= %8.8x,  tl_ready value= %d",
                                              layout.tlReadyAddress, 0x11223344));
    target->RemoveSymbol("tl_ready");
    // Setting recheck directly does what Check does; with the symbol removed and the word cleared,
    // the recheck fails and its last message names the missing symbol.
    model->state().recheck = 1;
    target->PokeU32(layout.tlReadyAddress, 0);
    EXPECT_FALSE(model->CheckTarget());
    EXPECT_EQ(notifier.messages.back(), "TracelensError: Could not find tl_ready symbol");
}

TEST_F(KernelModelTest, SessionStepsRunAtTheirPlaces) {
    Start();
    session.port = target.get();
    // With no port on the model, the session's StartChannel supplies the target.
    model->SetPort(nullptr);  // the session supplies it
    ASSERT_TRUE(model->CheckTarget());
    // A first start calls each counted session step exactly once.
    EXPECT_EQ(std::vector<int>({session.channelStarts, session.startupSettingsReloads,
                                session.configsReloads, session.objectCreations, session.loads,
                                session.scanResets}),
              std::vector<int>({1, 1, 1, 1, 1, 1}));
    // One profile reset is made, told that profiling is built in because kvo_rtcb is defined, and
    // the event buffer mask is set to 0xFFFF.
    EXPECT_EQ(session.profileResets, std::vector<bool>{true});  // kvo_rtcb exists
    EXPECT_EQ(session.eventBufEnable, 0xFFFFu);
    // A recheck with the word at 119 does not start the channel again but does reset the scan
    // results a second time.
    EXPECT_TRUE(Check());  // a quick re-check: extras and scan reset only
    EXPECT_EQ(session.channelStarts, 1);
    EXPECT_EQ(session.scanResets, 2);
}

TEST_F(KernelModelTest, SystemStackAndExtras) {
    for (uint32_t version : {0x400u, 0x401u, 0x410u, 0x420u, 0x520u}) {
        config.kernelVersion = version;
        Start();
        ASSERT_TRUE(model->CheckTarget());
        // 4.0.0 fills in no system stack; 4.0.1 and later take both addresses from the layout.
        if (version == 0x400) {
            EXPECT_EQ(record.SystemStackTop().address, 0u);
            EXPECT_EQ(record.SystemStackEnd().address, 0u);
        } else {
            EXPECT_EQ(record.SystemStackTop().address, layout.systemStackTop);
            EXPECT_EQ(record.SystemStackEnd().address, layout.systemStackEnd);
        }
        // ADAR and SDAR: words 0 and 3 from 4.2, else 0 and 1; none below 4.1.
        const uint32_t second = version >= 0x420 ? 0x300 : 0x100;
        if (version < 0x410) {
            EXPECT_EQ(record.AdarStart(), 0u);
        } else {
            EXPECT_EQ(record.AdarStart(), version <= 0x50F ? 0x20080000u : 0u);
            EXPECT_EQ(record.AdarEnd(), version <= 0x50F ? 0x20080000u + second : 0u);
            EXPECT_EQ(record.SdarStart(), 0x20090000u);
            EXPECT_EQ(record.SdarEnd(), 0x20090000u + second);
        }
    }
}

TEST_F(KernelModelTest, MpuSizeAndEventBufferOn51) {
    config.kernelVersion = 0x510;
    config.mpu = true;
    Start();
    ASSERT_TRUE(model->CheckTarget());
    EXPECT_EQ(record.MpuPresent(), 1u);
    // With an MPU built in, the size reads 8 and the MPU table gets an address.
    EXPECT_EQ(record.MpuSize(), 8u);
    EXPECT_EQ(record.EventBufferSize(), 0x1000u);  // divided by 4
    EXPECT_NE(record.MpuTable().address, 0u);
}

TEST_F(KernelModelTest, DataFileModeKeepsTheFileVersionWithoutATarget) {
    // Data-file mode: the model has no port, and its version comes from the file.
    record.ResetCaptureFields();
    KernelModel files(record, notifier);
    files.SetKernelVersion(0x520);
    files.SelectVersionViews();
    // The check fails without a target but keeps the version taken from the file instead of
    // clearing it.
    EXPECT_FALSE(files.CheckTarget());
    EXPECT_EQ(files.kernelVersion(), 0x520u);
    CaptureTables tables;
    // One handle whose name is given as characters; loading the capture alone is enough to name
    // it.
    tables.handlePairs = {{0x20000100, 0}};
    tables.handleNames = {{'s', 'e', 'm'}};
    files.handleTable().LoadFromCapture(tables);
    EXPECT_EQ(files.handleTable().HandleName(0x20000100, true), "sem");
    // Refreshing needs a target, so it fails and leaves the loaded handle in place.
    EXPECT_FALSE(files.RefreshControlBlocks());
    EXPECT_EQ(files.handleTable().handleCount(), 1u);
}

TEST_F(KernelModelTest, DataFileModeKeepsTheTcbViewAndFollowsTheErrorTable) {
    KernelModel files(record, notifier);
    files.SetKernelVersion(0x430);
    files.SelectVersionViews();
    // 0x430 selects Tcb42Cls and the 4.3 error table.
    EXPECT_STREQ(files.tcbView()->ClassName(), "Tcb42Cls");
    EXPECT_STREQ(files.errorTable()->ClassName(), "kvoErrors43Cls");
    // A later capture keeps the first TCB view; its error names are its own.
    files.SetKernelVersion(0x520);
    files.SelectVersionViews();
    EXPECT_STREQ(files.tcbView()->ClassName(), "Tcb42Cls");
    EXPECT_STREQ(files.errorTable()->ClassName(), "kvoErrors52Cls");
    files.SetKernelVersion(0x401);
    files.SelectVersionViews();
    EXPECT_STREQ(files.errorTable()->ClassName(), "kvoErrors40Cls");
}

}  // namespace
}  // namespace kvo
