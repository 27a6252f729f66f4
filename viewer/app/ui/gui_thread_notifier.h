#pragma once
// A notifier other threads may call (the live link's thread): the message
// box is shown later on the GUI thread, and the caller does not wait.

#include "viewer/platform/notifier.h"

namespace kvo {

class GuiThreadNotifier : public Notifier {
  public:
    void Show(const std::string& text) override;
};

}  // namespace kvo
