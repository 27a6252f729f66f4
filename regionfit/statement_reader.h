#pragma once
// Front end of a run: finds the marker, blanks comments, splits the linker
// configuration text into tokens, recognises the few statement forms that
// matter, builds the block table and hands each completed fixed-order list on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regionfit/run_state.h"
#include "regionfit/token.h"

namespace regionfit {

// Only this much of a configuration file is read.
inline constexpr size_t kMaxConfigurationText = 1999999;
inline constexpr size_t kMaxStatementTokens = 19;

// Answers whether the map of a previous link shows a block.
class BlockPresence {
  public:
    virtual ~BlockPresence() = default;
    virtual bool BlockPresent(std::string_view name) = 0;
};

// Receives each completed fixed-order list (RunState::currentList).
class ListProcessor {
  public:
    virtual ~ListProcessor() = default;
    virtual void ProcessList() = 0;
};

// Result of reading a configuration text.
enum ReadResult : int {
    kReadProcessed = 1,
    kReadNoOrder = 0,
    kReadNoMarker = -1,
};

// Overwrites every comment with blanks (line feeds ending a line comment stay).
void BlankComments(std::string& text);
// Rewrites every "order" from the position on as "Order"; gives the count.
size_t RewriteOrder(std::string& text, size_t from);

class StatementReader {
  public:
    StatementReader(RunState& state, BlockPresence& presence, ListProcessor& processor);

    // Gives kReadProcessed, kReadNoOrder or kReadNoMarker.
    int ReadConfigurationText(std::string text);

  private:
    enum class Mode { Normal, InList, ListDone };

    void Tokenize(const std::string& text);
    Token Classify(std::string_view text);
    void HandleToken(const Token& token);
    void TryForms();
    void RunFormAction(int form,
                       const std::string (&names)[3],
                       const uint32_t (&numbers)[3],
                       int multiplier);
    void AddSymbol(const std::string (&names)[3], const uint32_t (&numbers)[3], int multiplier);
    void AddSizedBlock(const std::string (&names)[3], int multiplier);
    void StartList(const std::string& containerName);
    void ListItem(const Token& token);
    void AddListEntry(const Token& token);
    void CloseList();
    void EndStatement();
    void EmitPendingReport();
    void CaptureStatementText(const std::string& text, size_t start);

    RunState& state_;
    BlockPresence& presence_;
    ListProcessor& processor_;

    Mode mode_ = Mode::Normal;
    std::vector<Token> tokens_;
    std::string lastName_;
    bool captureExtra_ = false;
    bool reportFlag_ = true;
    int furthestUnexpected_ = 0;
};

}  // namespace regionfit
