#pragma once
// Kernel error names by release: one table object, chosen for the kernel
// version, turns an error number into its name.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kvo {

class KernelConfigRecord;
class TargetAccess;

// One 12-byte entry of the kernel's error buffer.
struct ErrorEntry {
    uint32_t word0 = 0;
    uint32_t errorNumber = 0;  // second word; newer kernels keep it in the top byte
    uint32_t word2 = 0;
};

class kvoErrorsBaseClass {
  public:
    static constexpr uint32_t kEntrySize = 12;
    // A count read from the target is bounded before anything is allocated.
    static constexpr uint32_t kMaxEntries = 4096;
    static constexpr size_t kMaxNameLength = 43;

    // `record` supplies tl_KVO_NUM_ERRORS; it must outlive the table.
    explicit kvoErrorsBaseClass(const KernelConfigRecord& record) : record_(record) {}
    virtual ~kvoErrorsBaseClass() = default;
    virtual const char* ClassName() const = 0;

    // Reads `count` entries at `address`.
    virtual std::vector<ErrorEntry> readErrorEntries(TargetAccess& access,
                                                     uint32_t address,
                                                     uint32_t count) const;
    // The whole 12-byte entries of `raw`, as the kernel keeps them, with the
    // error number taken out as this release stores it.
    std::vector<ErrorEntry> DecodeEntries(std::span<const uint8_t> raw) const;
    // The name at `error`; callers check the index against errorCount and
    // Names().size() first (ErrorName below does).
    virtual const char* errorName(uint32_t error) const { return Names()[error]; }
    virtual int32_t errorCount() const;

    // The class's names, without the closing out-of-range entry.
    virtual std::span<const char* const> Names() const = 0;

    // The naming rule: the name (at most 43 characters) for a known number,
    // else "Error 0x%x".
    std::string ErrorName(uint32_t error) const;
    // Every name the rule reaches, by number: errorCount bounded by the list,
    // whatever count the target reported.
    std::vector<std::string> ReachableNames() const;

  protected:
    uint32_t NumErrors() const;
    // Newer kernels keep the error number in the top byte of the second word.
    virtual bool NumberInTopByte() const { return true; }

  private:
    const KernelConfigRecord& record_;
};

// The fixed sources of an error record (unspecified, the kernel, an ISR);
// null for a handle, which callers name from the handle table.
const char* ErrorSourceConstantName(uint32_t source);

#define KVO_ERROR_TABLE(Name)                                    \
    class Name : public kvoErrorsBaseClass {                     \
      public:                                                    \
        using kvoErrorsBaseClass::kvoErrorsBaseClass;            \
        std::span<const char* const> Names() const override;     \
        const char* ClassName() const override { return #Name; } \
                                                                 \
      protected:                                                 \
        bool NumberInTopByte() const override;                   \
    };
KVO_ERROR_TABLE(kvoErrors40Cls)
KVO_ERROR_TABLE(kvoErrors41Cls)
KVO_ERROR_TABLE(kvoErrors42Cls)
KVO_ERROR_TABLE(kvoErrors43Cls)
KVO_ERROR_TABLE(kvoErrors52Cls)
#undef KVO_ERROR_TABLE

// Appends the portal errors after the kernel errors, so its count is 15 more.
class kvoErrors51Cls : public kvoErrorsBaseClass {
  public:
    using kvoErrorsBaseClass::kvoErrorsBaseClass;
    std::span<const char* const> Names() const override;
    const char* ClassName() const override { return "kvoErrors51Cls"; }
    int32_t errorCount() const override;
};

// The table of the kernel release `version`; `record` as for the constructor.
std::unique_ptr<kvoErrorsBaseClass> MakeErrorTable(uint32_t version,
                                                   const KernelConfigRecord& record);

}  // namespace kvo
