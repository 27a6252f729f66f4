/*
 * Copies the session words between a SessionState and a KernelConfigRecord through one table of
 * member pointers paired with record offsets, so From and StoreInto always cover the same words at
 * the same places.
 */
#include "viewer/kernel/session_state.h"

#include "viewer/kernel/kernel_config_record.h"

namespace kvo {

namespace {

using R = KernelConfigRecord;

// Each word and its place in the record.
constexpr struct {
    uint32_t SessionState::*word;
    uint32_t offset;
} kPlaces[] = {
    {&SessionState::handlesRead, R::kHandlesRead},
    {&SessionState::currentValuesRead, R::kCurrentValuesRead},
    {&SessionState::taskRecordsRead, R::kTaskRecordsRead},
    {&SessionState::lsrTableRead, R::kLsrTableRead},
    {&SessionState::poolDescriptorsLoaded, R::kPoolDescriptorsLoaded},
    {&SessionState::controlBlockTablesLoaded, R::kControlBlockTablesLoaded},
    {&SessionState::memoryMapState, R::kMemoryMapState},
    {&SessionState::recheck, R::kRecheck},
};

}  // namespace

// Starts from a default state and then overwrites each listed word, so a word left out of kPlaces
// keeps its default (recheck stays 1).
SessionState SessionState::From(const KernelConfigRecord& record) {
    SessionState state;
    for (const auto& place : kPlaces)
        state.*place.word = record.Word(place.offset);
    return state;
}

void SessionState::StoreInto(KernelConfigRecord& record) const {
    for (const auto& place : kPlaces)
        record.SetWord(place.offset, this->*place.word);
}

}  // namespace kvo
