/*
 * Turns kernel error numbers read from a target into names, with one fixed name table for each
 * family of kernel releases. MakeErrorTable picks the table object from the release. Each object's
 * Names() is its array without the closing out-of-range entry, and errorCount, taken from the
 * error-count symbol in the shared KernelConfigRecord, limits which numbers ErrorName and
 * ReachableNames will name. readErrorEntries fetches a bounded run of 12-byte error-buffer entries
 * from the target, and DecodeEntries splits each one into three little-endian words, shifting the
 * error number down for releases that keep it in the top byte.
 */
#include "viewer/kernel/kernel_errors.h"

#include <algorithm>

#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

// Closing entry shared by every table. WithoutClosing drops it, so Names() never yields it, and
// ErrorName formats a number past the list as "Error 0x%x" instead of returning this text.
constexpr const char* kOutOfRange = "Error Code out of range";

// 75 names, then the closing entry.
constexpr const char* kNames40[] = {
    "kvo NO ERROR",
    "kvo BAD LIMIT",
    "kvo BLOCK IN USE",
    "kvo BROKEN QUEUE",
    "kvo BSS NOT CLEARED",
    "kvo CANNOT CREATE CONTROL BLOCKS",
    "kvo CLIB ABORT",
    "kvo CT SUSPENDED WHEN LOCKED",
    "kvo EMPTY POOL",
    "kvo EVENT FLAGS GROUP OVERFLOW",
    "kvo EXCESSIVE LOCKS",
    "kvo EXCESSIVE UNLOCKS",
    "kvo HEAP BLOCK OVERFLOW",
    "kvo HEAP SPACE GET FAIL",
    "kvo++ HOLDING",
    "kvo HANDLE TABLE DUP NAME",
    "kvo HANDLE TABLE FULL",
    "kvo IDLE TIMEOUT",
    "kvo INIT MODULES FAIL",
    "kvo INSUFF SPACE IN DAR FOR POOL",
    "kvo INSUFF HEAP",
    "kvo INSUFF STACK HEAP",
    "kvo INSUFF UNLOCKS",
    "kvo INVALID BCB",
    "kvo INVALID CB",
    "kvo INVALID EVENT FLAGS",
    "kvo INVALID HEAP ALIGNMENT",
    "kvo INVALID HEAP BLOCK",
    "kvo INVALID MCB",
    "kvo INVALID MUCB",
    "kvo INVALID PARAMETER",
    "kvo INVALID PCB",
    "kvo INVALID PICB",
    "kvo INVALID PRIORITY",
    "kvo INVALID QCB",
    "kvo INVALID STACK HEAP ALIGN",
    "kvo INVALID STACK HEAP BLOCK",
    "kvo INVALID STACK POINTER",
    "kvo INVALID TCB",
    "kvo INVALID TIME",
    "kvo INVALID TMCB",
    "kvo LQ OVERFLOW",
    "kvo LSRS CANNOT OWN MUTEXES",
    "kvo MUTEX ALREADY FREE",
    "kvo MUTEX NONOWNER RELEASE",
    "kvo++ NOT HOLDING",
    "kvo NULL PTR PARAMETER",
    "kvo NULL MASK IN TEST_FLAGS",
    "kvo++ OBJECT IN USE",
    "kvo++ OBJECT NOT CREATED",
    "kvo OPERATION NOT ALLOWED",
    "kvo OUT OF BCBS",
    "kvo OUT OF BLOCKS",
    "kvo OUT OF MCBS",
    "kvo OUT OF MUCBS",
    "kvo OUT OF PCBS",
    "kvo OUT OF PICBS",
    "kvo OUT OF QCBS",
    "kvo OUT OF STACKS",
    "kvo OUT OF TCBS",
    "kvo OUT OF TMCBS",
    "kvo QUEUE FIXED",
    "kvo RQ ERROR",
    "kvo STACK HEAP BLOCK OVERFLOW",
    "kvo SIGNAL COUNTER OVERFLOW",
    "kvo KVO INIT FAIL",
    "kvo STACK OVERFLOW",
    "kvo STACK UNDERFLOW",
    "kvo TIMER IN USE",
    "kvo USER ABORT",
    "kvo WAIT NOT ALLOWED",
    "kvo WRONG CBTYPE",
    "kvo++ WRONG MCB TYPE",
    "kvo WRONG TYPE POOL",
    "kvo WRONG TYPE QUEUE",
    kOutOfRange,
};

// 69 names, then the closing entry.
constexpr const char* kNames41[] = {
    "kvo OK",
    "kvo BAD LIMIT",
    "kvo BLK IN USE",
    "kvo BROKEN Q",
    "kvo EMPTY POOL",
    "kvo EF GROUP OVFL",
    "kvo EXCESS LOCKS",
    "kvo EXCESS UNLOCKS",
    "kvo HEAP BLK OVFL",
    "kvo++ HOLDING",
    "kvo HT DUP NAME",
    "kvo HT FULL",
    "kvo INSUFF DAR",
    "kvo INSUFF HEAP",
    "kvo INSUFF UNLOCKS",
    "kvo INV BCB",
    "kvo INV CB",
    "kvo INV EVENT FLAGS",
    "kvo INV HEAP ALIGN",
    "kvo INV HEAP BLK",
    "kvo INV MCB",
    "kvo INV MUCB",
    "kvo INV PAR",
    "kvo INV PCB",
    "kvo INV PICB",
    "kvo INV PRI",
    "kvo INV QCB",
    "kvo INV TCB",
    "kvo INV TIME",
    "kvo INV TMCB",
    "kvo LQ OVFL",
    "kvo LSR NOT OWN MTX",
    "kvo MTX ALRDY FREE",
    "kvo MTX NON ONR REL",
    "kvo++ NOT HOLDING",
    "kvo NULL PTR PAR",
    "kvo NULL PTR REF",
    "kvo NULL TST MASK",
    "kvo++ OBJ IN USE",
    "kvo++ OBJ NOT CREATED",
    "kvo OP NOT ALLOWED",
    "kvo OUT OF BCBS",
    "kvo OUT OF BLKS",
    "kvo OUT OF MCBS",
    "kvo OUT OF MUCBS",
    "kvo OUT OF PCBS",
    "kvo OUT OF PICBS",
    "kvo OUT OF QCBS",
    "kvo OUT OF STKS",
    "kvo OUT OF TCBS",
    "kvo OUT OF TMCBS",
    "kvo Q FIXED",
    "kvo RQ ERROR",
    "kvo SIG CTR OVFL",
    "kvo TIMER IN USE",
    "kvo USER ABORT",
    "kvo WAIT NOT ALLOWED",
    "kvo WRONG CBTYPE",
    "kvo++ WRONG MCB TYPE",
    "kvo WRONG TYPE POOL",
    "kvo WRONG TYPE Q",
    "AT",
    "A",
    "kvo CLIB ABORT",
    "kvo NOT CREATE CBLKS",
    "kvo NOT CREATE HEAP",
    "kvo INIT MOD FAIL",
    "kvo KVO INIT FAIL",
    "kvo STK OVFL",
    kOutOfRange,
};

// 67 names, then the closing entry.
constexpr const char* kNames42[] = {
    "kvo OK",
    "kvo BLK IN USE",
    "kvo BROKEN Q",
    "kvo EXCESS LOCKS",
    "kvo EXCESS UNLOCKS",
    "kvo HEAP BLK OVFL",
    "kvo++ HOLDING",
    "kvo HT DUP NAME",
    "kvo HT FULL",
    "kvo INSUFF DAR",
    "kvo INSUFF HEAP",
    "kvo INSUFF UNLOCKS",
    "kvo INV BCB",
    "kvo INV EGCB",
    "kvo_INV EQCB",
    "kvo INV HEAP ALIGN",
    "kvo INV HEAP BLK",
    "kvo INV MCB",
    "kvo INV MUCB",
    "kvo INV PAR",
    "kvo INV PCB",
    "kvo INV PICB",
    "kvo INV PRI",
    "kvo INV QCB",
    "kvo INV SCB",
    "kvo INV TCB",
    "kvo INV TIME",
    "kvo INV TMCB",
    "kvo_INV XCB",
    "kvo LQ OVFL",
    "kvo LSR NOT OWN MTX",
    "kvo MTX ALRDY FREE",
    "kvo MTX NON ONR REL",
    "kvo++ NOT HOLDING",
    "kvo NULL PTR REF",
    "kvo++ OBJ IN USE",
    "kvo++ OBJ NOT CREATED",
    "kvo OP NOT ALLOWED",
    "kvo OUT OF BCBS",
    "kvo OUT OF MCBS",
    "kvo OUT OF MUCBS",
    "kvo OUT OF PCBS",
    "kvo OUT OF PICBS",
    "kvo OUT OF QCBS",
    "kvo OUT OF STKS",
    "kvo OUT OF TCBS",
    "kvo OUT OF TMCBS",
    "kvo Q FIXED",
    "kvo RQ ERROR",
    "kvo SEM CTR OVFL",
    "kvo TIMER IN USE",
    "kvo WAIT NOT ALLOWED",
    "kvo WRONG MODE",
    "kvo WRONG TYPE Q",
    "kvo OP ABORT",
    "kvo UNKNOWN SIZE",
    "",
    "",
    "kvo ABORT TASK",
    "",
    "kvo ABORT",
    "kvo CLIB ABORT",
    "kvo INIT MOD FAIL",
    "kvo NOT CREATE CBLKS",
    "kvo NOT CREATE HEAP",
    "kvo KVO INIT FAIL",
    "kvo STK OVFL",
    kOutOfRange,
};

// 70 names, then the closing entry.
constexpr const char* kNames43[] = {
    "kvo OK",
    "kvo TIMEOUT",
    "kvo BLK IN USE",
    "kvo BROKEN Q",
    "kvo EXCESS LOCKS",
    "kvo EXCESS UNLOCKS",
    "kvo HEAP HEAP FENCE BKN",
    "kvo++ HOLDING",
    "kvo HT DUP NAME",
    "kvo HT FULL",
    "kvo INSUFF DAR",
    "kvo INSUFF HEAP",
    "kvo INSUFF UNLOCKS",
    "kvo INV BCB",
    "kvo INV EGCB",
    "kvo_INV EQCB",
    "kvo INV HEAP ERROR",
    "kvo INV HCB",
    "kvo INV MCB",
    "kvo INV MUCB",
    "kvo INV PAR",
    "kvo INV PCB",
    "kvo INV PICB",
    "kvo INV PRI",
    "kvo INV QCB",
    "kvo INV SCB",
    "kvo INV TCB",
    "kvo INV TIME",
    "kvo INV TMCB",
    "kvo_INV XCB",
    "kvo LQ OVFL",
    "kvo LSR NOT OWN MTX",
    "kvo MTX ALRDY FREE",
    "kvo MTX NON ONR REL",
    "kvo++ NOT HOLDING",
    "kvo NULL PTR REF",
    "kvo++ OBJ IN USE",
    "kvo++ OBJ NOT CREATED",
    "kvo OP NOT ALLOWED",
    "kvo OUT OF BCBS",
    "kvo OUT OF MCBS",
    "kvo OUT OF MUCBS",
    "kvo OUT OF PCBS",
    "kvo OUT OF PICBS",
    "kvo OUT OF QCBS",
    "kvo OUT OF STKS",
    "kvo OUT OF TCBS",
    "kvo OUT OF TMCBS",
    "kvo Q FIXED",
    "kvo RQ ERROR",
    "kvo SEM CTR OVFL",
    "kvo HEAP FIXED",
    "kvo WAIT NOT ALLOWED",
    "kvo WRONG MODE",
    "kvo WRONG TYPE Q",
    "kvo OP ABORT",
    "kvo UNKNOWN SIZE",
    "kvo_TMR_STOPPED",
    "",
    "kvo ABORT TASK",
    "",
    "kvo ABORT",
    "kvo CLIB ABORT",
    "kvo INIT MOD FAIL",
    "kvo NOT CREATE CBLKS",
    "kvo HEAP BROKEN",
    "kvo KVO INIT FAIL",
    "kvo STK OVFL",
    "kvo MMF VIOLATION",
    "-",
    kOutOfRange,
};

// 100 names, then the closing entry.
constexpr const char* kNames51[] = {
    "kvo OK",
    "kvo TIMEOUT",
    "kvo BLK IN USE",
    "kvo BROKEN Q",
    "kvo EXCESS LOCKS",
    "kvo EXCESS UNLOCKS",
    "kvo HEAP FENCE BKN",
    "kvo++ HOLDING",
    "kvo HT DUP NAME",
    "kvo HT FULL",
    "kvo INSUFF DAR",
    "kvo INSUFF HEAP",
    "kvo INSUFF UNLOCKS",
    "kvo INV BCB",
    "kvo INV EGCB",
    "kvo INV EQCB",
    "kvo HEAP ERROR",
    "kvo INV CCB",
    "kvo INV MCB",
    "kvo INV MUCB",
    "kvo INV PARM",
    "kvo INV PCB",
    "kvo INV PICB",
    "kvo INV PRI",
    "kvo INV QCB",
    "kvo INV SCB",
    "kvo INV TCB",
    "kvo INV TIME",
    "kvo INV TMCB",
    "kvo INV XCB",
    "kvo LQ OVFL",
    "kvo LSR NOT OWN MTX",
    "kvo MTX ALRDY FREE",
    "kvo MTX NON ONR REL",
    "kvo++ NOT HOLDING",
    "kvo NULL PTR REF",
    "kvo++ OBJ IN USE",
    "kvo++ OBJ NOT CREATED",
    "kvo OP NOT ALLOWED",
    "kvo OUT OF BCBS",
    "kvo OUT OF MCBS",
    "kvo OUT OF MUCBS",
    "kvo OUT OF PCBS",
    "kvo OUT OF PICBS",
    "kvo OUT OF QCBS",
    "kvo OUT OF STKS",
    "kvo OUT OF TCBS",
    "kvo OUT OF TMCBS",
    "kvo Q FIXED",
    "kvo RQ ERROR",
    "kvo SEM CTR OVFL",
    "kvo HEAP FIXED",
    "kvo WAIT NOT ALLOWED",
    "kvo WRONG MODE",
    "kvo WRONG TYPE Q",
    "kvo OP ABORT",
    "kvo UNKNOWN SIZE",
    "kvo TIMER STOPPED",
    "kvo PRIVILEGE VIOLATION",
    "kvo INVALID FUNCTION",
    "kvo HEAP ALRDY INIT",
    "kvo TOO MANY HEAPS",
    "kvo WRONG HEAP",
    "kvo WRONG POOL",
    "kvo HEAP RECOVER",
    "kvo POOL EMPTY",
    "kvo HEAP TIMEOUT",
    "67",
    "68",
    "69",
    "70",
    "71",
    "72",
    "73",
    "74",
    "kvo ABORT TASK",
    "kvo ABORT",
    "kvo CLIB ABORT",
    "kvo INIT MOD FAIL",
    "kvo NOT CREATE CBLKS",
    "kvo HEAP BRKN",
    "kvo HEAP INIT FAIL",
    "kvo KVO INIT FAIL",
    "kvo STK OVFL",
    "kvo MMF VIOLATION",
    "-",
    "Portal error CLIENT_TMO",
    "Portal error INV_TYPE",
    "Portal error INV_CMD",
    "Portal error INV_FCT",
    "Portal error INV_SID",
    "Portal error INV_SSID",
    "Portal error INV_SZ",
    "Portal error NO_PMSG",
    "Portal error PORTAL_CLOSED",
    "Portal error PORTAL_NEXIST",
    "Portal error PORTAL_NOPEN",
    "Portal error SERVER_TMO",
    "Portal error TRANS_ERR",
    "Portal error TRANS_INC",
    kOutOfRange,
};

// 85 names, then the closing entry.
constexpr const char* kNames52[] = {
    "kvo OK",
    "kvo TIMEOUT",
    "kvo BLK IN USE",
    "kvo BROKEN Q",
    "kvo EXCESS LOCKS",
    "kvo EXCESS UNLOCKS",
    "kvo HEAP FENCE BKN",
    "kvo++ HOLDING",
    "kvo HT DUP NAME",
    "kvo HT FULL",
    "kvo INSUFF POOLS",
    "kvo INSUFF HEAP",
    "kvo INSUFF UNLOCKS",
    "kvo INV BCB",
    "kvo INV EGCB",
    "kvo INV EQCB",
    "kvo HEAP ERROR",
    "kvo INV CCB",
    "kvo INV MCB",
    "kvo INV MUCB",
    "kvo INV PARM",
    "kvo INV PCB",
    "kvo INV PICB",
    "kvo INV PRI",
    "kvo INV OP",
    "kvo INV SCB",
    "kvo INV TCB",
    "kvo INV TIME",
    "kvo INV TMCB",
    "kvo INV XCB",
    "kvo LQ OVFL",
    "kvo LSR NOT OWN MTX",
    "kvo MTX ALRDY FREE",
    "kvo MTX NON ONR REL",
    "kvo++ NOT HOLDING",
    "kvo NULL PTR REF",
    "kvo++ OBJ IN USE",
    "kvo++ OBJ NOT CREATED",
    "kvo OP NOT ALLOWED",
    "kvo OUT OF BCBS",
    "kvo OUT OF MCBS",
    "kvo OUT OF MUCBS",
    "kvo OUT OF PCBS",
    "kvo OUT OF PICBS",
    "kvo OUT OF SCBS",
    "kvo OUT OF STKS",
    "kvo OUT OF TCBS",
    "kvo OUT OF TMCBS",
    "kvo Q FIXED",
    "kvo RQ ERROR",
    "kvo SEM CTR OVFL",
    "kvo HEAP FIXED",
    "kvo WAIT NOT ALLOWED",
    "kvo WRONG MODE",
    "kvo WRONG TYPE Q",
    "kvo OP ABORT",
    "kvo UNKNOWN SIZE",
    "kvo TIMER STOPPED",
    "kvo PRIVILEGE VIOLATION",
    "kvo INVALID FUNCTION",
    "kvo HEAP ALRDY INIT",
    "kvo TOO MANY HEAPS",
    "kvo WRONG HEAP",
    "kvo WRONG POOL",
    "kvo HEAP RECOVER",
    "kvo POOL EMPTY",
    "kvo HEAP TIMEOUT",
    "kvo OUT OF EGCBS",
    "kvo OUT OF EQCBS",
    "kvo OUT OF XCBS",
    "kvo NOT MSG OWNER",
    "KVOE_INV_LCB",
    "KVOE_OUT_OF_LCBS",
    "73",
    "74",
    "kvo ABORT TASK",
    "kvo ABORT",
    "kvo CLIB ABORT",
    "kvo INIT MOD FAIL",
    "kvo TOKEN VIOLATION",
    "kvo HEAP BRKN",
    "kvo HEAP INIT FAIL",
    "kvo KVO INIT FAIL",
    "kvo STK OVFL",
    "kvo MMF VIOLATION",
    kOutOfRange,
};
// The names proper: every array but its closing entry.
template <size_t N>
std::span<const char* const> WithoutClosing(const char* const (&names)[N]) {
    // N - 1 leaves out the closing entry. For example, kNames40 has N = 76, so the span holds 75
    // names at indices 0 to 74. The span points into a static array, so it stays valid for the
    // life of the program.
    return std::span<const char* const>(names, N - 1);
}

}  // namespace

// Reads the whole run in one memory read and hands the bytes to DecodeEntries, so entries read
// live and raw buffers decoded elsewhere split the same way.
std::vector<ErrorEntry> kvoErrorsBaseClass::readErrorEntries(TargetAccess& access,
                                                             uint32_t address,
                                                             uint32_t count) const {
    // The count comes from the target, so it is clamped before anything is sized. A count of
    // 0xFFFFFFFF becomes 4096, which is 4096 × 12 = 49152 bytes, instead of a huge allocation.
    count = std::min(count, kMaxEntries);
    // A zero count returns an empty vector without reading from the target.
    if (count == 0)
        return {};
    // The cast to size_t comes before the multiply, so the byte count is computed in size_t rather
    // than 32 bits. After the clamp it is at most 49152.
    std::vector<uint8_t> raw(static_cast<size_t>(count) * kEntrySize);
    // The vector constructor zero-fills raw before the read fills it from address.
    access.readMemory(raw, address);
    return DecodeEntries(raw);
}

// Only whole entries count, and a trailing part-entry is ignored: 30 bytes give 30 / 12 = 2
// entries. The count is also capped at kMaxEntries, matching readErrorEntries.
std::vector<ErrorEntry> kvoErrorsBaseClass::DecodeEntries(std::span<const uint8_t> raw) const {
    const size_t count = std::min<size_t>(raw.size() / kEntrySize, kMaxEntries);
    std::vector<ErrorEntry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        // Entry i starts at byte 12·i. Its words at offsets 0, 4 and 8 are loaded little-endian
        // whatever the host byte order is.
        const uint8_t* p = raw.data() + i * kEntrySize;
        entries[i].word0 = LoadLe32(p);
        entries[i].errorNumber = LoadLe32(p + 4);
        entries[i].word2 = LoadLe32(p + 8);
        // On releases that store the number in the top byte, the shift keeps only that byte and
        // drops the lower three. For example, a stored 0x0A0000FF becomes 10.
        if (NumberInTopByte())
            entries[i].errorNumber >>= 24;
    }
    return entries;
}

// Reads the record's error-count value on every call, so it follows updates made to the record
// after the table was built.
uint32_t kvoErrorsBaseClass::NumErrors() const {
    return record_.NumErrors().value;
}

// Clamps to 0x7FFFFFFF so a large unsigned count from the target cannot turn negative in the
// int32_t result. For example, 0x80000000 becomes 0x7FFFFFFF.
int32_t kvoErrorsBaseClass::errorCount() const {
    return static_cast<int32_t>(std::min<uint32_t>(NumErrors(), 0x7FFFFFFF));
}

// A number is named only if it is below both the target's count and the length of this table's
// list. Example: a 4.0 table with count 85 has 75 names, so error 80 passes the count check but
// not the list check, and the result is "Error 0x50".
std::string kvoErrorsBaseClass::ErrorName(uint32_t error) const {
    const int32_t count = errorCount();
    // The count comes from the target and may run past the list.
    if (count > 0 && error < static_cast<uint32_t>(count) && error < Names().size()) {
        // Goes through the virtual errorName, then truncates to kMaxNameLength (43) characters.
        // Shorter names pass through unchanged.
        return std::string(errorName(error)).substr(0, kMaxNameLength);
    }
    return StrFormat("Error 0x%x", error);
}

// Returns the names in number order, from 0 up to the smaller of errorCount and the list length.
// On the 5.1 table with a count of 85, errorCount is 100 and the list has 100 names, so all 100
// are returned.
std::vector<std::string> kvoErrorsBaseClass::ReachableNames() const {
    // The std::max against 0 stops a negative errorCount from converting to a huge size_t before
    // the min is taken.
    const size_t count =
        std::min<size_t>(static_cast<size_t>(std::max(errorCount(), 0)), Names().size());
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        names.emplace_back(errorName(static_cast<uint32_t>(i)));
    return names;
}

// The 4.0 table is the only one whose override returns false below, so its error number is the
// whole second word.
std::span<const char* const> kvoErrors40Cls::Names() const {
    return WithoutClosing(kNames40);
}
bool kvoErrors40Cls::NumberInTopByte() const {
    return false;
}
// The 4.1, 4.2, 4.3 and 5.2 tables return true, so their error number is shifted down from the top
// byte.
std::span<const char* const> kvoErrors41Cls::Names() const {
    return WithoutClosing(kNames41);
}
bool kvoErrors41Cls::NumberInTopByte() const {
    return true;
}
std::span<const char* const> kvoErrors42Cls::Names() const {
    return WithoutClosing(kNames42);
}
bool kvoErrors42Cls::NumberInTopByte() const {
    return true;
}
std::span<const char* const> kvoErrors43Cls::Names() const {
    return WithoutClosing(kNames43);
}
bool kvoErrors43Cls::NumberInTopByte() const {
    return true;
}
std::span<const char* const> kvoErrors52Cls::Names() const {
    return WithoutClosing(kNames52);
}
bool kvoErrors52Cls::NumberInTopByte() const {
    return true;
}
// The 5.1 table has no NumberInTopByte override, so it uses the base default of true.
std::span<const char* const> kvoErrors51Cls::Names() const {
    return WithoutClosing(kNames51);
}
// Adds 15 so the 15 portal-error names after the kernel names can be reached. Clamping at
// 0x7FFFFFFF - 15 keeps the sum within int32_t. A count of 85 gives 100, which reaches index 99
// ("Portal error TRANS_INC"), the last name in kNames51.
int32_t kvoErrors51Cls::errorCount() const {
    return static_cast<int32_t>(std::min<uint32_t>(NumErrors(), 0x7FFFFFFF - 15) + 15);
}

std::unique_ptr<kvoErrorsBaseClass> MakeErrorTable(uint32_t version,
                                                   const KernelConfigRecord& record) {
    const KernelRelease v{version};
    if (v >= release::k5_2_0)
        return std::make_unique<kvoErrors52Cls>(record);
    if (v >= release::k5_1_0)
        return std::make_unique<kvoErrors51Cls>(record);
    if (v >= release::k4_3_0)
        return std::make_unique<kvoErrors43Cls>(record);
    if (v >= release::k4_2_0)
        return std::make_unique<kvoErrors42Cls>(record);
    if (v >= release::k4_1_0)
        return std::make_unique<kvoErrors41Cls>(record);
    return std::make_unique<kvoErrors40Cls>(record);
}

// Only source codes 0, 1 and 2 have a constant name. Every other code returns nullptr, so callers
// test for null before using the result.
const char* ErrorSourceConstantName(uint32_t source) {
    switch (source) {
        case 0:
            return "KVO_ERRH_UNS";
        case 1:
            return "KVO_ERRH_KVO";
        case 2:
            return "KVO_ERRH_ISR";
        default:
            return nullptr;
    }
}

}  // namespace kvo
