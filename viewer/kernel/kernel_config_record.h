#pragma once
// KernelConfigRecord: the one fixed-layout record of everything the viewer
// knows about the kernel on the target. It travels inside captured data files,
// so its layout is a file format: the record is kept as its 4044 raw bytes and
// every field is read and written little-endian at its fixed offset.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kvo {

// One target symbol as kept in the record (20 bytes).
struct SymbolRecord {
    static constexpr std::size_t kSize = 20;

    uint32_t value = 0;        // first 1, 2 or 4 bytes stored at the symbol (0 when missing)
    uint32_t address = 0;      // address of the symbol in target memory (0 when missing)
    uint32_t spare = 0;        // not interpreted
    uint32_t width = 0;        // width actually read (1, 2 or 4)
    uint16_t memorySpace = 0;  // memory space of the symbol (0)
    uint16_t spare2 = 0;       // in a pool's first record: the control-block size

    static SymbolRecord Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;
    bool operator==(const SymbolRecord&) const = default;
};

// The three symbol records of one control-block pool (60 bytes).
struct PoolDescriptor {
    static constexpr std::size_t kSize = 3 * SymbolRecord::kSize;

    SymbolRecord first;  // pool start: address of the first control block
    SymbolRecord next;   // next-free or end marker as the kernel keeps it
    SymbolRecord last;   // address of the last control block

    // Kernels 4.4 and later keep the control-block size in the first record.
    uint16_t ControlBlockSize() const { return first.spare2; }
    void SetControlBlockSize(uint16_t size) { first.spare2 = size; }

    static PoolDescriptor Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;
    bool operator==(const PoolDescriptor&) const = default;
};

class KernelConfigRecord {
  public:
    static constexpr std::size_t kSize = 4044;
    // Records written before kernel 5.2 support ended here.
    static constexpr std::size_t kOldSize = 3000;
    static constexpr std::size_t kConfigWordCount = 49;
    static constexpr std::size_t kErrorWindowStateSize = 1228;

    // Field offsets. Symbol records.
    enum SymbolOffset : uint32_t {
        kCurrentTask = 0x000,
        kReadyQueue = 0x014,
        kReadyQueueEnd = 0x028,
        kReadyQueueTop = 0x03C,
        kHandleTableChanged = 0x050,
        kHandleTablePresent = 0x064,
        kHandleTableStart = 0x078,
        kHandleTableNext = 0x08C,
        kKernelConfig = 0x0A0,
        kLsrQueueStart = 0x0B4,
        kLsrQueueEnd = 0x0C8,
        kEventBufferEnable = 0x2F8,
        kTimerDirection = 0x348,
        kTimerFrequency = 0x35C,
        kTimerPeriod = 0x370,
        kClockMode = 0x384,
        kElapsedTime = 0x398,
        kTimer = 0x3C0,
        kErrorMessage = 0x3D4,
        kTracelensReady = 0x3FC,
        kErrorCounter = 0x424,
        kSystemStackTop = 0x438,
        kSystemStackEnd = 0x44C,
        kNullTask = 0x474,
        kStackFillValue = 0x488,
        kRunTimeControl = 0x49C,
        kBitPositionCheck = 0x4B0,
        kNumErrors = 0x4C4,
        kHeapFences = 0x4D8,
        kEndianTest = 0x4EC,
        kHeapControl = 0x500,
        kMpuTable = 0x514,
        kMemoryMapOptions = 0x528,
        kRsaSize = 0x550,
        kFreePort = 0x564,
        kPriorityUp = 0x578,
        kCurrentLsr = 0x58C,
        kSystemStackHighWater = 0xCE4,
        kSystemStackHighWaterValue = 0xCF8,
    };

    // Pool descriptors.
    enum PoolOffset : uint32_t {
        kBcbPool = 0x118,
        kMcbPool = 0x154,
        kMucbPool = 0x190,
        kQcbPool = 0x1CC,
        kPcbPool = 0x208,
        kPicbPool = 0x244,
        kTcbPool = 0x280,
        kTmcbPool = 0x2BC,
        kEgcbPool = 0xBB8,
        kEqcbPool = 0xBF4,
        kScbPool = 0xC30,
        kXcbPool = 0xC6C,
        kLcbPool = 0xCA8,
    };

    // Plain u32 words.
    enum WordOffset : uint32_t {
        kReadyQueueLevels = 0x5A0,
        kHandleTableCount = 0x5A4,
        kHandleTableBytes = 0x5A8,
        kHandlesRead = 0x5AC,
        kCurrentValuesRead = 0x5B0,
        kTaskRecordsRead = 0x5B4,
        kReserved5B8 = 0x5B8,
        kReserved5BC = 0x5BC,
        kMemoryMapState = 0x5C0,
        kServiceNameState = 0x5C4,
        kCaptureStateFlags = 0x5C8,  // 4 words
        kBufferRepaired = 0x5D0,     // the third capture state flag
        kCaptureStateWords = 0x5D8,  // 4 words
        kStateWord5E8 = 0x5E8,
        kStateWord5EC = 0x5EC,
        kStateWord5F0 = 0x5F0,
        kStateWord5F4 = 0x5F4,
        kRecheck = 0x5F8,
        kRegionCount = 0x5FC,
        kPoolDescriptorsLoaded = 0x600,
        kControlBlockTablesLoaded = 0x604,
        kMpuPresent = 0x608,
        kConfigWords = 0x624,  // 49 words
        kReserved6E8 = 0x6E8,
        kErrorWindowState = 0x6EC,  // 1228 bytes
        kBuildFlags = 0xF64,
        kLsrTableRead = 0xF68,
    };

    // Indexes of the configuration words with a known meaning.
    enum ConfigWord : uint32_t {
        kCfHighestPriority = 1,
        kCfTicksPerSecond = 2,
        kCfNumTasks = 10,
        kCfErrorBufferEntries = 12,
        kCfEventBufferSize = 13,
        kCfOldHandleTableCount = 14,
        kCfHeapStart = 17,
        kCfHeapEnd = 18,
        kCfStackTest = 19,
        kCfStackFillPattern = 20,
        kCfStackPadSize = 21,
        kCfStackPoolCount = 22,
        kCfStackPoolEntrySize = 23,
        kCfStackPoolStart = 24,
        kCfStackPoolEnd = 25,
        kCfAdarStart = 28,
        kCfAdarEnd = 29,
        kCfSdarStart = 30,
        kCfSdarEnd = 31,
        kCfProfileFrameCount = 34,
        kCfProfileFrameLength = 35,
        kCfHeapSize = 36,
        kCfHeapStartConfigured = 40,
        kCfMpuSize = 42,
    };

    // A zero-filled record.
    KernelConfigRecord() = default;

    // The raw record, as carried in data files.
    std::span<const uint8_t, kSize> Bytes() const { return bytes_; }
    std::span<uint8_t, kSize> MutableBytes() { return bytes_; }

    // Copies the first min(size, 4044) bytes of `data` over the record; the rest
    // keeps its values (an older 3000-byte record leaves offsets 3000 on alone).
    void LoadFrom(std::span<const uint8_t> data);

    // Stores the reset values of a new capture (per-capture flags and counters);
    // symbol records, pool descriptors and configuration words are untouched.
    void ResetCaptureFields();

    // Generic access by offset; offsets past the record read as 0 and are not written.
    uint32_t Word(uint32_t offset) const;
    void SetWord(uint32_t offset, uint32_t value);
    uint16_t Half(uint32_t offset) const;
    void SetHalf(uint32_t offset, uint16_t value);
    SymbolRecord Symbol(uint32_t offset) const;
    void SetSymbol(uint32_t offset, const SymbolRecord& record);
    uint32_t SymbolValue(uint32_t offset) const { return Word(offset); }
    void SetSymbolValue(uint32_t offset, uint32_t value) { SetWord(offset, value); }
    uint32_t SymbolAddress(uint32_t offset) const { return Word(offset + 4); }
    void SetSymbolAddress(uint32_t offset, uint32_t value) { SetWord(offset + 4, value); }
    PoolDescriptor Pool(uint32_t offset) const;
    void SetPool(uint32_t offset, const PoolDescriptor& pool);

    // Configuration words 0..48; an index past 48 reads 0 and is not written.
    uint32_t ConfigWord(uint32_t index) const;
    void SetConfigWord(uint32_t index, uint32_t value);

#define KVO_SYMBOL_FIELD(Name)                   \
    SymbolRecord Name() const {                  \
        return Symbol(k##Name);                  \
    }                                            \
    void Set##Name(const SymbolRecord& record) { \
        SetSymbol(k##Name, record);              \
    }
    KVO_SYMBOL_FIELD(CurrentTask)                // kvo_ct (or tl_kvo_ct_address)
    KVO_SYMBOL_FIELD(ReadyQueue)                 // kvo_rq
    KVO_SYMBOL_FIELD(ReadyQueueEnd)              // kvo_rqx
    KVO_SYMBOL_FIELD(ReadyQueueTop)              // kvo_rqtop
    KVO_SYMBOL_FIELD(HandleTableChanged)         // kvo_htchg
    KVO_SYMBOL_FIELD(HandleTablePresent)         // kvo_htpres
    KVO_SYMBOL_FIELD(HandleTableStart)           // kvo_hti
    KVO_SYMBOL_FIELD(HandleTableNext)            // kvo_htn
    KVO_SYMBOL_FIELD(KernelConfig)               // kvo_cf
    KVO_SYMBOL_FIELD(LsrQueueStart)              // kvo_lqi
    KVO_SYMBOL_FIELD(LsrQueueEnd)                // kvo_lqx
    KVO_SYMBOL_FIELD(EventBufferEnable)          // kvo_evben
    KVO_SYMBOL_FIELD(TimerDirection)             // 0: the time-stamp timer counts down
    KVO_SYMBOL_FIELD(TimerFrequency)             // timer counts per second
    KVO_SYMBOL_FIELD(TimerPeriod)                // count at which the timer wraps
    KVO_SYMBOL_FIELD(ClockMode)                  // 1, 2 or 3
    KVO_SYMBOL_FIELD(ElapsedTime)                // kvo_etime
    KVO_SYMBOL_FIELD(Timer)                      // kvo_timer or kvo_timeout
    KVO_SYMBOL_FIELD(ErrorMessage)               // kvo_errmsg
    KVO_SYMBOL_FIELD(TracelensReady)             // tl_ready handshake word
    KVO_SYMBOL_FIELD(ErrorCounter)               // kvo_errctr
    KVO_SYMBOL_FIELD(SystemStackTop)             // only the address field is used
    KVO_SYMBOL_FIELD(SystemStackEnd)             // only the address field is used
    KVO_SYMBOL_FIELD(NullTask)                   // kvo_Nulltask or kvo_nulltcb
    KVO_SYMBOL_FIELD(StackFillValue)             // ob_stk_fill_val
    KVO_SYMBOL_FIELD(RunTimeControl)             // kvo_rtcb: address set when profiling is built in
    KVO_SYMBOL_FIELD(BitPositionCheck)           // tl_bit_position_chk
    KVO_SYMBOL_FIELD(NumErrors)                  // tl_KVO_NUM_ERRORS
    KVO_SYMBOL_FIELD(HeapFences)                 // tl_KVO_HEAP_FENCES
    KVO_SYMBOL_FIELD(EndianTest)                 // tl_endian_test
    KVO_SYMBOL_FIELD(HeapControl)                // hvp, eh_hvp or kvo_heap
    KVO_SYMBOL_FIELD(MpuTable)                   // kvo_mpt or mp_mpt
    KVO_SYMBOL_FIELD(MemoryMapOptions)           // bits 2 and 4 of the value are options
    KVO_SYMBOL_FIELD(RsaSize)                    // tl_KVO_RSA_SIZE
    KVO_SYMBOL_FIELD(FreePort)                   // kvo_frport
    KVO_SYMBOL_FIELD(PriorityUp)                 // kvo_pri_up
    KVO_SYMBOL_FIELD(CurrentLsr)                 // kvo_clsr
    KVO_SYMBOL_FIELD(SystemStackHighWater)       // kvo_sshwm
    KVO_SYMBOL_FIELD(SystemStackHighWaterValue)  // kvo_sshwmv
#undef KVO_SYMBOL_FIELD

#define KVO_POOL_FIELD(Name)                     \
    PoolDescriptor Name() const {                \
        return Pool(k##Name);                    \
    }                                            \
    void Set##Name(const PoolDescriptor& pool) { \
        SetPool(k##Name, pool);                  \
    }
    KVO_POOL_FIELD(BcbPool)
    KVO_POOL_FIELD(McbPool)
    KVO_POOL_FIELD(MucbPool)
    KVO_POOL_FIELD(QcbPool)
    KVO_POOL_FIELD(PcbPool)
    KVO_POOL_FIELD(PicbPool)
    KVO_POOL_FIELD(TcbPool)
    KVO_POOL_FIELD(TmcbPool)
    KVO_POOL_FIELD(EgcbPool)
    KVO_POOL_FIELD(EqcbPool)
    KVO_POOL_FIELD(ScbPool)
    KVO_POOL_FIELD(XcbPool)
    KVO_POOL_FIELD(LcbPool)
#undef KVO_POOL_FIELD

    // The session's own words (read flags, recheck, memory map state) are
    // reached through SessionState.
#define KVO_WORD_FIELD(Name)         \
    uint32_t Name() const {          \
        return Word(k##Name);        \
    }                                \
    void Set##Name(uint32_t value) { \
        SetWord(k##Name, value);     \
    }
    KVO_WORD_FIELD(ReadyQueueLevels)
    KVO_WORD_FIELD(HandleTableCount)  // at most 2000
    KVO_WORD_FIELD(HandleTableBytes)
    KVO_WORD_FIELD(ServiceNameState)
    KVO_WORD_FIELD(BufferRepaired)
    KVO_WORD_FIELD(RegionCount)
    KVO_WORD_FIELD(MpuPresent)
    KVO_WORD_FIELD(BuildFlags)  // value of kvo_BuildFlags
#undef KVO_WORD_FIELD

    // The four capture state flags (0x5C8..) and words (0x5D8..); index 0..3.
    uint32_t CaptureStateFlag(uint32_t index) const;
    void SetCaptureStateFlag(uint32_t index, uint32_t value);
    uint32_t CaptureStateWord(uint32_t index) const;
    void SetCaptureStateWord(uint32_t index, uint32_t value);

    // The error window's state bytes (0x6EC..0xBB7).
    std::span<const uint8_t> ErrorWindowState() const;
    std::span<uint8_t> MutableErrorWindowState();

#define KVO_CONFIG_FIELD(Name)           \
    uint32_t Name() const {              \
        return ConfigWord(kCf##Name);    \
    }                                    \
    void Set##Name(uint32_t value) {     \
        SetConfigWord(kCf##Name, value); \
    }
    KVO_CONFIG_FIELD(HighestPriority)  // priority count minus 1
    KVO_CONFIG_FIELD(TicksPerSecond)   // `sec`
    KVO_CONFIG_FIELD(NumTasks)         // `num_tasks`
    KVO_CONFIG_FIELD(ErrorBufferEntries)
    KVO_CONFIG_FIELD(EventBufferSize)      // 0: no event buffer on the target
    KVO_CONFIG_FIELD(OldHandleTableCount)  // handle count of data files before 420
    KVO_CONFIG_FIELD(HeapStart)
    KVO_CONFIG_FIELD(HeapEnd)
    KVO_CONFIG_FIELD(StackTest)  // `stk_enh_test`
    KVO_CONFIG_FIELD(StackFillPattern)
    KVO_CONFIG_FIELD(StackPadSize)
    KVO_CONFIG_FIELD(StackPoolCount)
    KVO_CONFIG_FIELD(StackPoolEntrySize)
    KVO_CONFIG_FIELD(StackPoolStart)
    KVO_CONFIG_FIELD(StackPoolEnd)
    KVO_CONFIG_FIELD(AdarStart)
    KVO_CONFIG_FIELD(AdarEnd)
    KVO_CONFIG_FIELD(SdarStart)
    KVO_CONFIG_FIELD(SdarEnd)
    KVO_CONFIG_FIELD(ProfileFrameCount)
    KVO_CONFIG_FIELD(ProfileFrameLength)
    KVO_CONFIG_FIELD(HeapSize)
    KVO_CONFIG_FIELD(HeapStartConfigured)
    KVO_CONFIG_FIELD(MpuSize)
#undef KVO_CONFIG_FIELD

    bool operator==(const KernelConfigRecord&) const = default;

  private:
    std::array<uint8_t, kSize> bytes_{};
};

}  // namespace kvo
