#pragma once
// Captures made in memory for tests and handed to an EventTrace through the
// operations a read uses: the file's fields as a whole parse leaves them
// (EventTrace::AdoptCapture), then the decoded records (AdoptRecords).

#include <cstdint>
#include <vector>

#include "viewer/capture/capture_file.h"
#include "viewer/capture/event_record.h"
#include "viewer/capture/record_store.h"

namespace kvo::test {

// A capture of kernel `kernelVersion` every field of which was read; a test
// sets what it needs and hands it over.
inline CaptureFile WholeCapture(uint32_t kernelVersion) {
    CaptureFile capture;
    capture.reached = CaptureStage::kProfile;
    capture.kernelVersion = kernelVersion;
    return capture;
}

inline RecordStore Store(const std::vector<EventRecord>& records) {
    RecordStore store;
    store = records;
    return store;
}

}  // namespace kvo::test
