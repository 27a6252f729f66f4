// The session's own words sit at fixed places of a data file's record: a
// load takes them from there and a written capture puts them back.

#include <gtest/gtest.h>

#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/session_state.h"

namespace kvo {
namespace {

using R = KernelConfigRecord;

TEST(SessionStateTest, WordsTravelAtTheirPlacesInTheRecord) {
    SessionState state;
    state.handlesRead = 1;
    state.currentValuesRead = 2;
    state.taskRecordsRead = 3;
    state.lsrTableRead = 4;
    state.poolDescriptorsLoaded = 5;
    state.controlBlockTablesLoaded = 6;
    state.memoryMapState = 7;
    state.recheck = 8;
    R record;
    record.SetWord(R::kRegionCount, 0xABCD);
    state.StoreInto(record);
    const std::pair<uint32_t, uint32_t> places[] = {
        {R::kHandlesRead, 1},           {R::kCurrentValuesRead, 2},
        {R::kTaskRecordsRead, 3},       {R::kLsrTableRead, 4},
        {R::kPoolDescriptorsLoaded, 5}, {R::kControlBlockTablesLoaded, 6},
        {R::kMemoryMapState, 7},        {R::kRecheck, 8},
    };
    for (const auto& [offset, value] : places)
        EXPECT_EQ(record.Word(offset), value) << std::hex << offset;
    EXPECT_EQ(record.Word(R::kRegionCount), 0xABCDu);  // file data untouched
    EXPECT_EQ(SessionState::From(record), state);

    // A reset record holds the words a session starts from.
    R reset;
    reset.ResetCaptureFields();
    EXPECT_EQ(SessionState::From(reset), SessionState{});
}

}  // namespace
}  // namespace kvo
