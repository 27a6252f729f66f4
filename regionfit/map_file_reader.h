#pragma once
// Reads the linker's map file of a previous link: which listed blocks exist,
// the free space at the end of each fixed-order container, and the Block Tails
// and Internal Gaps sections of the diagnostic file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regionfit/run_state.h"
#include "regionfit/statement_reader.h"

namespace regionfit {

inline constexpr size_t kMaxMapText = 2000000;
inline constexpr size_t kMaxMapLine = 199;
inline constexpr size_t kMaxEmptyContentNames = 500;

// Answers of the map report.
enum class MapReport { Ok, MapMissing };

// Splits map text into lines: at most kMaxMapLine characters of each are
// kept and apostrophes (digit group marks in long numbers) are removed.
class MapLineReader {
  public:
    MapLineReader(std::string_view text, size_t from) : text_(text), pos_(from) {}
    // Reads the next line; false at the end of the text.
    bool Next(std::string& line);
    // Characters of the text after the line just read.
    size_t Remaining() const { return text_.size() - pos_; }

  private:
    std::string_view text_;
    size_t pos_;
};

class MapFileReader : public BlockPresence {
  public:
    MapFileReader(RunState& state, std::string mapPath);

    bool BlockPresent(std::string_view name) override;
    // Tail size of the container's own "<Block tail>" line, 0 when unknown.
    uint32_t EndFree(std::string_view containerName);
    MapReport WriteMapReport();

  private:
    bool EnsureLoaded();
    void WriteBlockTails(const std::string& text);
    void WriteInternalGaps(const std::string& text);
    void WriteContainerTotal(uint32_t total);
    bool IsListedBlock(std::string_view name) const;
    bool IsEmptyContentBlock(std::string_view name) const;

    RunState& state_;
    std::string mapPath_;
    bool loaded_ = false;
    std::string mapText_;
    size_t placementMarker_ = std::string::npos;
    std::vector<std::string> emptyContentNames_;
};

}  // namespace regionfit
