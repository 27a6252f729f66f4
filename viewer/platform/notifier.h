#pragma once
// User-visible messages: a modal box with an OK button in the GUI, a line on
// standard error from the command line, a recorded list in tests.

#include <string>
#include <vector>

namespace kvo {

class Notifier {
  public:
    virtual ~Notifier() = default;
    // Shows the text and returns once the user has acknowledged it.
    virtual void Show(const std::string& text) = 0;
};

// Writes each message to standard error, one per line.
class StderrNotifier : public Notifier {
  public:
    void Show(const std::string& text) override;
};

// Keeps every message, for tests and for callers that report them later.
class RecordingNotifier : public Notifier {
  public:
    void Show(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

}  // namespace kvo
