#pragma once
// Lets RestorePlacement and SavePlacement place a Qt top-level window: the
// saved normal rectangle is the window's normal geometry.

#include "viewer/settings/placement.h"

#include <QPointer>
#include <QWidget>

namespace kvo {

class QtPlacementWindow : public PlacementWindow {
  public:
    // Sizes a saved rectangle may give a window; larger or smaller ones are clamped.
    static constexpr int kMinSide = 50;
    static constexpr int kMaxSide = 16384;

    explicit QtPlacementWindow(QWidget* window) : window_(window) {}

    WindowPlacement GetPlacement() const override;
    // Sets the normal geometry and the show state; a rectangle that lies on
    // no screen is moved onto the primary one, so the window stays reachable.
    // Does not show a hidden window.
    void ApplyPlacement(const WindowPlacement& placement) override;

  private:
    QPointer<QWidget> window_;
};

}  // namespace kvo
