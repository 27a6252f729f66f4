#pragma once
// The text clipboard: the event listing and memory dumps are copied to it.

#include <string>
#include <vector>

namespace kvo {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with the text; false when the
    // clipboard could not be reached.
    virtual bool SetText(const std::string& text) = 0;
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
