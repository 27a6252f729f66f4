/*
 * Parses configuration text into block sizes, region bases and fixed-order lists.
 * ReadConfigurationText prepares the text, and Tokenize feeds it token by token to HandleToken.
 * Outside a list, tokens collect in tokens_ and, from the fourth on, are matched against kForms; a
 * match records symbols and sized blocks in state_.blocks, sets a region base, or switches to list
 * mode. In list mode each "block name" item becomes an entry sized from the block table and map
 * presence, and the closing ';' passes the list to the ListProcessor.
 */
#include "regionfit/statement_reader.h"

#include <algorithm>
#include <array>

#include "regionfit/str_format.h"

namespace regionfit {

namespace {

constexpr std::string_view kMarker = "REGIONFIT";

// ';' is not a separator, so outside a list it stays on the token before it and Tokenize splits it
// off.
bool IsSeparator(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case ':':
        case ',':
        case '[':
        case ']':
        case '{':
        case '}':
        case '=':
        case '*':
            return true;
        default:
            return false;
    }
}

// Blanks do not end a list item, so "block name" stays one token.
bool EndsListItem(char c) {
    return c == ',' || c == '}' || c == ';' || c == '\r' || c == '\n';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Kinds a form is written in; Name, Number and Multiplier match any such token.
using K = TokenKind;
struct Form {
    std::array<TokenKind, 11> kinds;
    size_t length;
};

// The statement forms the reader understands, tried in this order.
const std::array<Form, 13> kForms = {{
    {{K::Define, K::Exported, K::Symbol, K::Name, K::Number}, 5},
    {{K::Define, K::Block, K::Name, K::With, K::Size, K::Number}, 6},
    {{K::Define, K::Region, K::Rom, K::Mem, K::From, K::Number}, 6},
    {{K::Define, K::Region, K::Ram, K::Mem, K::From, K::Number}, 6},
    {{K::Define, K::Region, K::Sram, K::Mem, K::From, K::Number}, 6},
    {{K::Define, K::Block, K::Name, K::With, K::Alignment}, 5},
    {{K::Define, K::Block, K::Name, K::With, K::Size, K::Name, K::Alignment, K::Number}, 8},
    {{K::Define, K::Block, K::Name, K::With, K::Size, K::Name, K::Alignment, K::Name}, 8},
    {{K::Define, K::Block, K::Name, K::With, K::Size, K::Name, K::Multiplier, K::Alignment,
      K::Name},
     9},
    {{K::Define, K::Block, K::Name, K::With, K::Size, K::Name, K::Multiplier, K::Alignment,
      K::Number},
     9},
    {{K::Define, K::Block, K::Name, K::With, K::Fixed, K::order, K::Size, K::Name, K::Alignment,
      K::Name},
     10},
    {{K::Define, K::Block, K::Name, K::With, K::Fixed, K::order, K::Size, K::Name, K::Multiplier,
      K::Alignment, K::Name},
     11},
    {{K::Define, K::Block, K::Name, K::With, K::Fixed, K::Order}, 6},
}};

// Zero is excluded; 0x400 & 0x3FF is 0, but 0x600 & 0x5FF is 0x400.
bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

void BlankComments(std::string& text) {
    const size_t n = text.size();
    size_t p = 0;
    while (p + 2 < n) {
        if (text[p] == '/' && text[p + 1] == '*') {
            size_t q = p + 2;
            int depth = 1;
            while (q < n && depth > 0) {
                if (q + 1 < n && text[q] == '/' && text[q + 1] == '*') {
                    ++depth;
                    q += 2;
                } else if (q + 1 < n && text[q] == '*' && text[q + 1] == '/') {
                    --depth;
                    q += 2;
                } else {
                    ++q;
                }
            }
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(p),
                      text.begin() + static_cast<std::ptrdiff_t>(q), ' ');
            p = q;
        } else if (text[p] == '/' && text[p + 1] == '/') {
            size_t q = text.find('\n', p);
            if (q == std::string::npos) {
                q = n;
            }
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(p),
                      text.begin() + static_cast<std::ptrdiff_t>(q), ' ');
            p = q;
        } else {
            ++p;
        }
    }
}

// Capitalises the first letter of every "order" from the offset on, including inside longer words,
// and returns how many it changed.
size_t RewriteOrder(std::string& text, size_t from) {
    size_t count = 0;
    size_t pos = text.find("order", from);
    while (pos != std::string::npos) {
        text[pos] = 'O';
        ++count;
        pos = text.find("order", pos + 5);
    }
    return count;
}

StatementReader::StatementReader(RunState& state, BlockPresence& presence, ListProcessor& processor)
    : state_(state), presence_(presence), processor_(processor) {}

int StatementReader::ReadConfigurationText(std::string text) {
    // The cap and the NUL cut come before the marker search, so a marker past either one is not
    // found.
    if (text.size() > kMaxConfigurationText) {
        text.resize(kMaxConfigurationText);
    }
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    // Searched before comments are blanked, so a marker inside a comment still counts; text before
    // the marker keeps its lowercase "order".
    const size_t marker = text.find(kMarker);
    if (marker == std::string::npos) {
        return kReadNoMarker;
    }
    BlankComments(text);
    if (RewriteOrder(text, marker) == 0) {
        return kReadNoOrder;
    }
    Tokenize(text);
    return kReadProcessed;
}

// Scans from the start of the text, so definitions above the marker fill the block table too.
void StatementReader::Tokenize(const std::string& text) {
    const size_t n = text.size();
    size_t pos = 0;
    for (;;) {
        while (pos < n && IsSeparator(text[pos])) {
            ++pos;
        }
        if (pos >= n) {
            break;
        }
        const size_t start = pos;
        size_t end = start;
        if (mode_ == Mode::InList) {
            // A list item may hold blanks ("block name"); a ';' ends it and the list.
            while (end < n && !EndsListItem(text[end])) {
                ++end;
            }
            if (end < n && text[end] == ';') {
                ++end;
            }
        } else {
            while (end < n && !IsSeparator(text[end])) {
                ++end;
            }
        }
        if (end == start) {
            end = start + 1;  // never stand still
        }
        // A token such as "0x400;" is classified without its ';' and is then followed by an
        // EndOfStatement token.
        const bool endsStatement = text[end - 1] == ';';
        const size_t length = endsStatement ? end - start - 1 : end - start;
        const Token token = Classify(std::string_view(text).substr(start, length));
        HandleToken(token);
        // Any report for the previous statement is written before statementText switches to the
        // statement starting here.
        if (token.kind == TokenKind::Define) {
            EmitPendingReport();
            CaptureStatementText(text, start);
        }
        if (endsStatement) {
            Token endToken;
            endToken.kind = TokenKind::EndOfStatement;
            HandleToken(endToken);
        }
        // The ';' is read again as a token of its own (without effect), but a
        // lone ';' must still move the scan on.
        pos = start + std::max<size_t>(length, 1);
    }
    EmitPendingReport();
}

// Remembers the last Name so that a bad multiplier is reported against it; a multiplier below 5 is
// still returned, and TryForms then uses 8.
Token StatementReader::Classify(std::string_view text) {
    Token token = ClassifyToken(text);
    if (token.kind == TokenKind::Name) {
        lastName_ = token.text;
    } else if (token.kind == TokenKind::Multiplier && token.multiplier < 5) {
        state_.AddError(StrFormat(
            "\n     Error: Multiplier must be 5/8 to 7/8. Reduce defined block %s sz constant to "
            "half its current size and adjust multiplier.",
            lastName_.c_str()));
    }
    return token;
}

// In a list every token, EndOfStatement included, goes to ListItem. Past kMaxStatementTokens a new
// token overwrites the last one, keeping the early positions that the forms check.
void StatementReader::HandleToken(const Token& token) {
    if (mode_ == Mode::InList) {
        ListItem(token);
        return;
    }
    if (token.kind == TokenKind::EndOfStatement) {
        EndStatement();
        return;
    }
    if (tokens_.size() < kMaxStatementTokens) {
        tokens_.push_back(token);
    } else {
        tokens_.back() = token;
    }
    if (tokens_.size() >= 4) {
        TryForms();
    }
}

// Runs the first form, in kForms order, whose kinds the leading stored tokens all match. Having
// fewer tokens than a form only makes it incomplete; a mismatch at position 4 or later raises
// furthestUnexpected_ for the report, while a mismatch at positions 1 to 3 is ignored.
void StatementReader::TryForms() {
    for (size_t f = 0; f < kForms.size(); ++f) {
        const Form& form = kForms[f];
        std::string names[3];
        uint32_t numbers[3] = {0, 0, 0};
        size_t nameCount = 0;
        size_t numberCount = 0;
        int multiplier = 0;
        bool matched = true;
        for (size_t k = 0; k < form.length; ++k) {
            if (k >= tokens_.size()) {
                matched = false;  // not complete yet
                break;
            }
            const Token& token = tokens_[k];
            if (token.kind != form.kinds[k]) {
                const int position = static_cast<int>(k) + 1;
                if (position > 3 && position > furthestUnexpected_) {
                    furthestUnexpected_ = position;
                }
                matched = false;
                break;
            }
            if (token.kind == TokenKind::Name) {
                // Names and numbers keep the order they are met in, and a fourth one overwrites
                // the third; form 8 gives the block, the size symbol and the alignment symbol in
                // names[0..2].
                names[std::min<size_t>(nameCount++, 2)] = token.text;
            } else if (token.kind == TokenKind::Number) {
                numbers[std::min<size_t>(numberCount++, 2)] = token.value;
            } else if (token.kind == TokenKind::Multiplier) {
                multiplier = token.multiplier;
            }
        }
        if (!matched) {
            continue;
        }
        // Forms tried earlier in this pass may have raised the mismatch record; a match clears it.
        furthestUnexpected_ = 0;
        // No multiplier (0), or one below 5, means full size: 8 eighths.
        if (multiplier < 5) {
            multiplier = 8;
        }
        RunFormAction(static_cast<int>(f) + 1, names, numbers, multiplier);
        return;
    }
}

void StatementReader::RunFormAction(int form,
                                    const std::string (&names)[3],
                                    const uint32_t (&numbers)[3],
                                    int multiplier) {
    switch (form) {
        case 1:
        case 2:
            AddSymbol(names, numbers, multiplier);
            break;
        case 3:
            state_.bases.rom = numbers[0];
            break;
        case 4:
            state_.bases.ram = numbers[0];
            break;
        case 5:
            state_.bases.sram = numbers[0];
            break;
        // Records nothing and keeps its tokens, so later tokens match form 6 again until the ';'
        // clears them.
        case 6:
            return;  // alignment first: keep reading the statement
        // The tokens stay until CloseList; from now on HandleToken sends every token to ListItem.
        case 13:
            StartList(names[0]);
            return;
        // Forms 7 to 12 size a block from a symbol; the alignment number of form 7 is not kept.
        default:
            AddSizedBlock(names, multiplier);
            break;
    }
    // The rest of a recorded statement, such as the alignment clause after a literal size, then
    // gathers as new tokens that are dropped at its ';'.
    tokens_.clear();
}

// Forms 1 and 2 store their number as value[0]; their sizeName and alignmentName stay empty.
void StatementReader::AddSymbol(const std::string (&names)[3],
                                const uint32_t (&numbers)[3],
                                int multiplier) {
    blockStruct row;
    for (int i = 0; i < 3; ++i) {
        row.value[i] = numbers[i];
    }
    row.multiplier = multiplier;
    row.name = names[0];
    row.sizeName = names[1];
    row.alignmentName = names[2];
    state_.blocks.Add(std::move(row));
}

// The block takes the size symbol's value[0] and the statement's multiplier. An undefined size
// symbol stores nothing, and a list that names the block reports the missing size later.
void StatementReader::AddSizedBlock(const std::string (&names)[3], int multiplier) {
    const blockStruct* size = state_.blocks.Find(names[1]);
    if (size == nullptr) {
        return;  // reported when a list names the block
    }
    blockStruct row;
    row.value[0] = size->value[0];
    row.multiplier = multiplier;
    row.name = names[0];
    row.sizeName = names[1];
    row.alignmentName = names[2];
    state_.blocks.Add(std::move(row));
}

// Definition errors gathered so far go to the diagnostics before the list and are then cleared,
// while runErrors keeps them. currentList starts empty; allBlocks is not cleared.
void StatementReader::StartList(const std::string& containerName) {
    mode_ = Mode::InList;
    captureExtra_ = false;
    state_.currentList.clear();
    if (!state_.statementErrors.empty()) {
        state_.Write(Destination::DiagnosticsWhenOn, "\nSymbol Errors:\n");
        state_.Write(Destination::DiagnosticsAlways, state_.statementErrors);
        state_.Write(Destination::DiagnosticsWhenOn, "\n");
        state_.statementErrors.clear();
    }
    state_.AddContainerName(containerName);
    state_.containerName = containerName;
}

// After a "block" item, the following items longer than one character are appended as ", text"
// until a Size token or the end of the list; an item that would push the text past
// kMaxListExtraText is dropped.
void StatementReader::ListItem(const Token& token) {
    switch (token.kind) {
        case TokenKind::Block:
            AddListEntry(token);
            captureExtra_ = true;
            return;
        case TokenKind::Size:
            captureExtra_ = false;
            return;
        case TokenKind::EndOfStatement:
            captureExtra_ = false;
            CloseList();
            return;
        default:
            break;
    }
    if (captureExtra_ && token.text.size() > 1 &&
        state_.listExtraText.size() + 2 + token.text.size() <= kMaxListExtraText) {
        state_.listExtraText.append(", ");
        state_.listExtraText.append(token.text);
    }
}

void StatementReader::AddListEntry(const Token& token) {
    // The block name follows the word and its blanks. Blanks after the name
    // (a blank before the closing brace) are not part of it.
    std::string_view name;
    const size_t blank = token.text.find_first_of(" \t");
    if (blank != std::string::npos) {
        name = std::string_view(token.text).substr(blank);
        while (!name.empty() && IsBlank(name.front())) {
            name.remove_prefix(1);
        }
        while (!name.empty() && (IsBlank(name.back()) || name.back() == '\r')) {
            name.remove_suffix(1);
        }
    }
    const std::string nameText(name);
    const blockStruct* row = state_.blocks.Find(name);
    if (row == nullptr) {
        state_.AddError(StrFormat("\n     Possible error: Cannot find the size of block %s ",
                                  nameText.c_str()));
        return;
    }
    blockFixedOrderStruct entry;
    entry.key = kKeyNotPlaced;
    // A block that the map reports as absent gets region size 0, so its used size is 0 too.
    entry.regionSize = presence_.BlockPresent(name) ? row->value[0] : 0;
    entry.multiplier = row->multiplier;
    // The 64-bit product keeps large sizes from wrapping: 0x400 with multiplier 7 gives 0x1C00 / 8
    // = 0x380.
    entry.usedSize = static_cast<uint32_t>(static_cast<uint64_t>(entry.regionSize) *
                                           static_cast<uint64_t>(entry.multiplier) / 8u);
    // The stored name is cut to kMaxEntryName characters; the error messages use the full name.
    entry.name = nameText.substr(0, kMaxEntryName);
    state_.currentList.push_back(entry);
    state_.allBlocks.push_back(entry);
    if (entry.regionSize != 0 && !IsPowerOfTwo(entry.regionSize)) {
        state_.AddError(StrFormat("\n     Possible error: block %s size %x is not a power of 2",
                                  nameText.c_str(), entry.regionSize));
    }
    // Only blocks aligned by a symbol are checked; literal-size blocks have no alignment name.
    if (!row->alignmentName.empty() && row->alignmentName != row->sizeName) {
        state_.AddError(StrFormat("\n     Possible error: block %s alignment doesn't match %s ",
                                  nameText.c_str(), row->sizeName.c_str()));
    }
}

// fixedOrderCount rises and mode_ is ListDone before ProcessList runs; listExtraText is cleared
// only after ProcessList returns.
void StatementReader::CloseList() {
    mode_ = Mode::ListDone;
    ++state_.fixedOrderCount;
    processor_.ProcessList();
    EndStatement();
    mode_ = Mode::Normal;
}

void StatementReader::EndStatement() {
    tokens_.clear();
    state_.listExtraText.clear();
}

// furthestUnexpected_ is reset on every call, so each statement starts with no mismatch record.
void StatementReader::EmitPendingReport() {
    if (reportFlag_ && furthestUnexpected_ > 3) {
        state_.Write(Destination::DiagnosticsWhenOn,
                     StrFormat("\nThis statement was not processed because token %d was "
                               "unexpected: \n    ",
                               furthestUnexpected_));
        state_.Write(Destination::DiagnosticsWhenOn, state_.statementText);
        state_.Write(Destination::DiagnosticsWhenOn, "\n");
        reportFlag_ = false;
    }
    furthestUnexpected_ = 0;
}

// Keeps the statement from its define up to its ';' (at most kMaxStatementText characters) and
// undoes RewriteOrder on the first "Order" for the report.
void StatementReader::CaptureStatementText(const std::string& text, size_t start) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) {
        end = text.size();
    }
    std::string statement = text.substr(start, std::min(end - start, kMaxStatementText));
    const size_t order = statement.find("Order");
    if (order != std::string::npos) {
        statement[order] = 'o';
    }
    state_.statementText = std::move(statement);
}

}  // namespace regionfit
