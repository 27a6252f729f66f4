#pragma once
// The system clipboard through Qt.

#include "viewer/platform/clipboard.h"

namespace kvo {

class QtClipboard : public Clipboard {
  public:
    // Sets the UTF-8 text; false without a running application.
    bool SetText(const std::string& text) override;
    // Gathers the UTF-8 pieces into the one buffer the clipboard keeps.
    bool SetStreamedText(const PieceWriter& write) override;
};

}  // namespace kvo
