/*
 * Assembles a capture file's bytes in memory. Public fields and the Add and Enable methods gather
 * records, handles, tasks, regions and profile data while keeping the configuration's counts in
 * step. Build then lays everything out as little-endian fields in one fixed order: header words,
 * event buffer, configuration record, print ring, handle pairs and names, task records and words,
 * then resource usage, regions and the profile, where files below kernel 4.1.0 have no resource
 * usage or profile. Stated sizes decide the layout and FieldWriter stops at truncateAt, so a cut
 * file keeps its stated counts; WriteTo saves the result.
 */
#include "viewer/capture/capture_builder.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/byte_order.h"

namespace kvo {

namespace {

// Appends little-endian fields; nothing is written past `limit` bytes, so a
// truncated file with huge stated counts stays cheap to build.
class FieldWriter {
  public:
    // `limit` is the size the output may reach; Build passes SIZE_MAX when no cut is set.
    FieldWriter(std::vector<uint8_t>& out, std::size_t limit) : out_(out), limit_(limit) {}

    void U32(uint32_t v) {
        uint8_t b[4];
        StoreLe32(b, v);
        Append(b, 4);
    }

    // Exactly `n` bytes: `data` cut or zero-padded.
    void Bytes(std::span<const uint8_t> data, uint64_t n) {
        const uint64_t take = std::min<uint64_t>(data.size(), n);
        Append(data.data(), take);
        Zeros(n - take);
    }

    // Exactly `n` u32 words: `words` cut or zero-padded.
    void Words(std::span<const uint32_t> words, uint64_t n) {
        const uint64_t take = std::min<uint64_t>(words.size(), n);
        // The loop stops once the limit is reached, so a huge stated count does not walk every
        // word.
        for (uint64_t i = 0; i < take && out_.size() < limit_; ++i)
            U32(words[i]);
        Zeros((n - take) * 4);
    }

  private:
    // 0 once the output is at or past the limit.
    uint64_t Room() const { return out_.size() < limit_ ? limit_ - out_.size() : 0; }

    void Append(const uint8_t* data, uint64_t n) {
        // With limit 10 and 8 bytes written, appending 4 bytes adds only 2.
        const std::size_t take = static_cast<std::size_t>(std::min(n, Room()));
        out_.insert(out_.end(), data, data + take);
    }

    void Zeros(uint64_t n) {
        out_.resize(out_.size() + static_cast<std::size_t>(std::min(n, Room())), 0);
    }

    std::vector<uint8_t>& out_;
    std::size_t limit_;
};

}  // namespace

CaptureBuilder::CaptureBuilder() {
    // A target whose stamps decode plainly: a 1 MHz up-counting timer without
    // wrap handling, 1000 kernel ticks per second, an event buffer present.
    config.SetSymbolValue(KernelConfigRecord::kTimerDirection, 1);
    config.SetSymbolValue(KernelConfigRecord::kTimerFrequency, 1000000);
    config.SetSymbolValue(KernelConfigRecord::kTimerPeriod, 0xFFFFFFFF);
    config.SetSymbolValue(KernelConfigRecord::kClockMode, 1);
    config.SetSymbolValue(KernelConfigRecord::kNumErrors, 85);
    config.SetTicksPerSecond(1000);
    config.SetEventBufferSize(0x10000);
}

CaptureBuilder& CaptureBuilder::AddRecord(std::initializer_list<uint32_t> words) {
    return AddRecord(std::span<const uint32_t>(words.begin(), words.size()));
}

// Each word becomes 4 little-endian bytes; the record count rises by one whatever the word count.
CaptureBuilder& CaptureBuilder::AddRecord(std::span<const uint32_t> words) {
    for (uint32_t w : words) {
        uint8_t b[4];
        StoreLe32(b, w);
        rawBuffer.insert(rawBuffer.end(), b, b + 4);
    }
    ++recordCount;
    return *this;
}

CaptureBuilder& CaptureBuilder::AddOldRecord(uint16_t kind,
                                             uint16_t ssrId,
                                             uint32_t stamp,
                                             uint32_t handle,
                                             uint32_t p1,
                                             uint32_t p2,
                                             uint32_t p3) {
    // The 24-byte record below 4.1.0: two 16-bit fields, then five 32-bit words.
    uint8_t b[24];
    StoreLe16(b, kind);
    StoreLe16(b + 2, ssrId);
    StoreLe32(b + 4, stamp);
    StoreLe32(b + 8, handle);
    StoreLe32(b + 12, p1);
    StoreLe32(b + 16, p2);
    StoreLe32(b + 20, p3);
    rawBuffer.insert(rawBuffer.end(), b, b + 24);
    ++recordCount;
    return *this;
}

// Adds bytes without counting a record.
CaptureBuilder& CaptureBuilder::AddRawWords(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        uint8_t b[4];
        StoreLe32(b, w);
        rawBuffer.insert(rawBuffer.end(), b, b + 4);
    }
    return *this;
}

CaptureBuilder& CaptureBuilder::AddHandle(uint32_t handle,
                                          uint32_t secondKey,
                                          const std::string& name) {
    handlePairs.push_back({handle, secondKey});
    // Pads with empty names, or trims extra ones, so name i always belongs to pair i before the
    // new name is added.
    handleNames.resize(handlePairs.size() - 1);
    handleNames.push_back(name);
    const auto count = static_cast<uint32_t>(handlePairs.size());
    // Both counts are set, so files of either data-file version state all handles.
    config.SetHandleTableCount(count);
    config.SetOldHandleTableCount(count);
    return *this;
}

CaptureBuilder& CaptureBuilder::AddTask(uint32_t controlBlock,
                                        const std::string& name,
                                        uint32_t word) {
    if (taskRecords.empty())
        taskRecords.emplace_back();  // record 0 is unused
    CaptureTables::TaskRecord record{};
    StoreLe32(record.data(), controlBlock);
    // The name is cut at kTaskNameMax; the record starts zeroed, so unused name bytes are zero.
    const std::size_t n = std::min(name.size(), CaptureTables::kTaskNameMax);
    std::copy_n(name.data(), n, record.data() + CaptureTables::kTaskNameOffset);
    taskRecords.push_back(record);
    const auto tasks = static_cast<uint32_t>(taskRecords.size() - 1);
    taskWords.resize(tasks - 1);
    taskWords.push_back(word);
    config.SetNumTasks(tasks);
    return *this;
}

CaptureBuilder& CaptureBuilder::AddRegion(std::span<const uint8_t> record) {
    // Each region takes 96 bytes, cut or zero-padded, and the region count is recomputed from the
    // table's size.
    const std::size_t n = std::min<std::size_t>(record.size(), 96);
    regionTable.insert(regionTable.end(), record.begin(), record.begin() + n);
    regionTable.resize(regionTable.size() + (96 - n), 0);
    config.SetRegionCount(static_cast<uint32_t>(regionTable.size() / 96));
    return *this;
}

CaptureBuilder& CaptureBuilder::EnableProfile(uint32_t frameCapacity,
                                              uint32_t framesPresent,
                                              uint32_t frameLength,
                                              uint32_t countsPerTick) {
    SymbolRecord rtcb = config.RunTimeControl();
    // A zero address is replaced before the profile table is set up.
    if (rtcb.address == 0)
        rtcb.address = 0x20001000;
    config.SetRunTimeControl(rtcb);
    config.SetProfileFrameCount(frameCapacity);
    config.SetProfileFrameLength(frameLength);
    ProfileTable table;
    // The header is filled from the same setup that Build uses, so the counter count agrees;
    // framesPresent and countsPerTick are written as given.
    SetUpProfileTable(table, config, countsPerTick);
    profileHeader[ProfileTable::kHdrFrameCapacity] = table.frameCapacity;
    profileHeader[ProfileTable::kHdrFrameCount] = framesPresent;
    profileHeader[ProfileTable::kHdrFrameLength] = table.frameLength;
    profileHeader[ProfileTable::kHdrColumns] = table.columns;
    profileHeader[ProfileTable::kHdrCounterCount] = static_cast<uint32_t>(table.counterCount);
    profileHeader[ProfileTable::kHdrPresent] = 1;
    profileHeader[ProfileTable::kHdrCountsPerFrame] = static_cast<uint32_t>(table.countsPerFrame);
    profileHeader[ProfileTable::kHdrCountsPerSecond] = static_cast<uint32_t>(table.countsPerSecond);
    profileHeader[ProfileTable::kHdrSecondsPerFrame] = table.secondsPerFrame;
    profileHeader[ProfileTable::kHdrCountsPerTick] = countsPerTick;
    return *this;
}

std::vector<uint8_t> CaptureBuilder::Build() const {
    std::vector<uint8_t> out;
    out.reserve(rawBuffer.size() + KernelConfigRecord::kSize + 4096);
    FieldWriter w(out, truncateAt.value_or(SIZE_MAX));
    const bool oldFormat = KernelRelease{kernelVersion} < release::k4_1_0;

    w.U32(kernelVersion);
    w.U32(tracelensVersion);
    w.U32(dataFileVersion);

    // The stated size may differ from the real bytes, which are cut or zero-padded to it: 48 bytes
    // with a stated 64 give 48 bytes and 16 zeros. With no records the size word is still written
    // but no buffer follows.
    const uint32_t s = bufferByteCount.value_or(static_cast<uint32_t>(rawBuffer.size()));
    w.U32(recordCount);
    w.U32(bufferStart);
    w.U32(bufferEnd);
    w.U32(s);
    if (recordCount != 0)
        w.Bytes(rawBuffer, s);

    const uint32_t c = configSize.value_or(KernelConfigRecord::kSize);
    w.U32(c);
    w.Bytes(config.Bytes(), c);

    w.U32(printRingSize);
    w.Bytes(printRingHeaderRest, printRingHeaderRest.size());
    // The ring's bytes follow only when its size is 100 to 100000, and then size + 4 bytes are
    // written.
    if (printRingSize >= 100 && printRingSize <= 100000)
        w.Bytes(printRing, printRingSize + 4);

    // The reader works on the record as it stands after the file's bytes,
    // with the handle count capped and written back.
    const uint32_t handles = std::min<uint32_t>(
        dataFileVersion < 420 ? config.OldHandleTableCount() : config.HandleTableCount(),
        CaptureTables::kMaxHandles);
    // Pairs and names beyond those added are written as zeros.
    for (uint32_t i = 0; i < handles; ++i) {
        const HandlePair pair = i < handlePairs.size() ? handlePairs[i] : HandlePair{};
        w.U32(pair.handle);
        w.U32(pair.secondKey);
    }
    for (uint32_t i = 0; i < handles; ++i) {
        uint8_t name[CaptureTables::kHandleNameSize] = {};
        if (i < handleNames.size()) {
            const std::string& text = handleNames[i];
            // At most size - 1 bytes are copied, so each name field ends in a zero byte.
            std::copy_n(text.data(), std::min(text.size(), sizeof name - 1), name);
        }
        w.Bytes(name, sizeof name);
    }
    const uint64_t tasks = config.NumTasks();
    // From data-file version 101 on, record 0 is included: 3 tasks give 4 records, and with only 2
    // given the other 2 are zero-filled.
    const uint64_t records = dataFileVersion <= 100 ? tasks : tasks + 1;
    const uint64_t given = std::min<uint64_t>(records, taskRecords.size());
    for (uint64_t i = 0; i < given; ++i)
        w.Bytes(taskRecords[i], CaptureTables::kTaskRecordSize);
    w.Bytes({}, (records - given) * CaptureTables::kTaskRecordSize);
    w.Words(taskWords, tasks);
    w.U32(taskRecordCount.value_or(static_cast<uint32_t>(tasks)));

    if (!oldFormat) {
        w.U32(resourceUsageSize);
        w.Bytes(resourceUsage, resourceUsageSize);
    }

    const uint32_t regions = config.RegionCount();
    // The count comes from the configuration, so a count larger than the table is zero-padded.
    if (regions != 0)
        w.Bytes(regionTable, uint64_t{regions} * 96);

    if (!oldFormat) {
        w.Words(profileHeader, profileHeader.size());
        if (profileHeader[ProfileTable::kHdrPresent] != 0) {
            ProfileTable table;
            // When setup fails, the header's own counter count decides how many counter words
            // follow.
            const uint64_t counters =
                SetUpProfileTable(table, config, profileHeader[ProfileTable::kHdrCountsPerTick])
                    ? table.counterCount
                    : profileHeader[ProfileTable::kHdrCounterCount];
            w.Words(profileCounters, counters);
        }
    }

    return out;
}

bool CaptureBuilder::WriteTo(const std::string& path) const {
    const std::vector<uint8_t> bytes = Build();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file)
        return false;
    // Empty output writes nothing, yet the file is still created or emptied.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return false;
    }
    // Released before closing so the deleter does not close the file again; fclose's result
    // reports a failed final flush.
    return std::fclose(file.release()) == 0;
}

}  // namespace kvo
