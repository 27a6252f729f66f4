#pragma once
// The text clipboard: the event listing and memory dumps are copied to it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with the text; false when the
    // clipboard could not be reached.
    virtual bool SetText(const std::string& text) = 0;

    // Takes text piece by piece; false stops the writer.
    using PieceSink = std::function<bool(std::string_view)>;
    // Hands all of its text to the sink; false when the sink stopped it.
    using PieceWriter = std::function<bool(const PieceSink&)>;

    // The same from a writer, for texts too big to hold twice. This form
    // gathers the text and sets it whole.
    virtual bool SetStreamedText(const PieceWriter& write) {
        std::string text;
        write([&text](std::string_view piece) {
            text += piece;
            return true;
        });
        return SetText(text);
    }
};

// Keeps every text it is given, for tests; can be told to fail.
class RecordingClipboard : public Clipboard {
  public:
    bool SetText(const std::string& text) override {
        if (failing)
            return false;
        texts.push_back(text);
        return true;
    }
    // The last text set, empty when none.
    std::string Text() const { return texts.empty() ? std::string() : texts.back(); }

    std::vector<std::string> texts;
    bool failing = false;
};

}  // namespace kvo
