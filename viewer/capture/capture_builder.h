#pragma once
// CaptureBuilder: writes a captured data file field by field, the exact
// inverse of EventTrace::ReadDataFile, for tests and tools. Every field can be
// set on its own, including sizes and counts that disagree with the data
// (the writer then writes exactly what the reader would try to read, padding
// with zeros or cutting), and the result can be cut short with TruncateAt().

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewer/capture/profile_table.h"
#include "viewer/kernel/capture_tables.h"
#include "viewer/kernel/kernel_config_record.h"

namespace kvo {

class CaptureBuilder {
  public:
    // A consistent capture of the current layout: kernel 0x520, data file
    // version 520, no records, a 4044-byte record, no print ring, no tables,
    // a 480-byte resource usage block and an empty profile header.
    CaptureBuilder();

    // --- Fields 1 to 3 ---
    uint32_t kernelVersion = 0x520;
    uint32_t tracelensVersion = 0;
    uint32_t dataFileVersion = 520;

    // --- Fields 4 to 8 ---
    uint32_t recordCount = 0;  // N; the raw buffer is written only when N is not 0
    uint32_t bufferStart = 0x20000000;
    uint32_t bufferEnd = 0x20000000;
    std::vector<uint8_t> rawBuffer;
    std::optional<uint32_t> bufferByteCount;  // S; default rawBuffer.size()

    // --- Fields 9 and 10 ---
    std::optional<uint32_t> configSize;  // C; default 4044. Bytes past 4044 are zeros.
    KernelConfigRecord config;

    // --- Fields 11 and 12 ---
    // Bytes 4..15 of the header; bytes 0..3 are printRingSize.
    std::array<uint8_t, 12> printRingHeaderRest{};
    uint32_t printRingSize = 0;  // R; the ring is written (R + 4 bytes) only for 100..100000
    std::vector<uint8_t> printRing;

    // --- Fields 13 to 17 (counts taken from `config` as the reader does) ---
    std::vector<HandlePair> handlePairs;
    std::vector<std::string> handleNames;  // written as 24 bytes, cut to 23 characters
    std::vector<CaptureTables::TaskRecord> taskRecords;  // in file order, record 0 first
    std::vector<uint32_t> taskWords;
    std::optional<uint32_t> taskRecordCount;  // default: number of tasks

    // --- Fields 18 and 19 (kernels 0x410 and later) ---
    uint32_t resourceUsageSize = 480;  // U
    std::vector<uint8_t> resourceUsage;

    // --- Field 20 (count from config.RegionCount()) ---
    std::vector<uint8_t> regionTable;  // packed 96-byte records

    // --- Fields 21 and 22 (kernels 0x410 and later) ---
    std::array<uint32_t, ProfileTable::kHeaderWords> profileHeader{};
    std::vector<uint32_t> profileCounters;

    // Cut the written file after this many bytes.
    std::optional<std::size_t> truncateAt;

    // --- Conveniences that keep counts consistent ---

    // The header word of a record of the newer format.
    static constexpr uint32_t HeaderWord(uint32_t rawCode, uint32_t length) {
        return 0x55550000u | ((rawCode & 0xFF) << 8) | (length & 0xFF);
    }
    // Appends one record of the newer format (header first) and counts it.
    CaptureBuilder& AddRecord(std::initializer_list<uint32_t> words);
    CaptureBuilder& AddRecord(std::span<const uint32_t> words);
    // Appends one 24-byte record of the old format and counts it.
    CaptureBuilder& AddOldRecord(uint16_t kind,
                                 uint16_t ssrId,
                                 uint32_t stamp,
                                 uint32_t handle,
                                 uint32_t p1 = 0,
                                 uint32_t p2 = 0,
                                 uint32_t p3 = 0);
    // Appends words to the raw buffer without counting a record (garbage, padding).
    CaptureBuilder& AddRawWords(std::initializer_list<uint32_t> words);

    // Appends a handle entry; sets the record's handle-table count and the
    // older count word (configuration word 14) to the new size.
    CaptureBuilder& AddHandle(uint32_t handle, uint32_t secondKey, const std::string& name);
    // Appends a task record (creating the unused record 0 first) and its task
    // word; sets the record's task count (configuration word 10).
    CaptureBuilder& AddTask(uint32_t controlBlock, const std::string& name, uint32_t word = 0);
    // Appends a 96-byte region record and sets the record's region count.
    CaptureBuilder& AddRegion(std::span<const uint8_t> record);
    // Turns profiling on in the record and the header: frame capacity, frame
    // length, counts per tick and the frames present; counters are added with
    // profileCounters (frame-major, tasks + 5 columns).
    CaptureBuilder& EnableProfile(uint32_t frameCapacity,
                                  uint32_t framesPresent,
                                  uint32_t frameLength,
                                  uint32_t countsPerTick);

    // The file's bytes.
    std::vector<uint8_t> Build() const;
    // Writes the file; false when it cannot be written.
    bool WriteTo(const std::string& path) const;
};

}  // namespace kvo
