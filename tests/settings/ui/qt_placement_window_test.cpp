/*
 * Tests QtPlacementWindow, which adapts a QWidget to the PlacementWindow interface: the normal
 * rectangle maps to the widget geometry, and the show command maps to its window state. The cases
 * check that right and bottom edges are exclusive, and that RestorePlacement shrinks an absurd
 * saved rectangle to the minimum size on some screen without showing the widget. They also check
 * that a deleted widget is ignored.
 */
#include "viewer/settings/ui/qt_placement_window.h"
#include "viewer/settings/placement.h"

#include "settings/temp_home.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kvo {
namespace {

using kvo::settings_test::TempHome;
using kvo::settings_test::WriteTextFile;

TEST(QtPlacementWindow, NormalRectangleIsTheWindowGeometry) {
    QWidget widget;
    QtPlacementWindow window(&widget);
    window.ApplyPlacement({0, kShowNormal, -1, -1, -1, -1, {40, 50, 440, 350}});
    // The rectangle holds right and bottom edges, so 440 - 40 and 350 - 50 give a 400 by 300
    // geometry.
    EXPECT_EQ(widget.geometry(), QRect(40, 50, 400, 300));
    const WindowPlacement back = window.GetPlacement();
    EXPECT_EQ(back.normal, (PlacementRect{40, 50, 440, 350}));
    EXPECT_EQ(back.showCmd, kShowNormal);

    window.ApplyPlacement({0, kShowMaximized, -1, -1, -1, -1, {40, 50, 440, 350}});
    EXPECT_TRUE(widget.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.GetPlacement().showCmd, kShowMaximized);
}

TEST(QtPlacementWindow, SavedRectanglesFromTheFileAreKeptSane) {
    TempHome home;
    const std::string path = home.File("Tracelens.ini");
    // A huge, inverted rectangle far off every screen.
    WriteTextFile(path, "[MEMMAP_PLACEMENT]\nwindowPlacement = 0,1,0,0,0,0,900000,900000,-5,-5\n");
    QWidget widget;
    QtPlacementWindow window(&widget);
    RestorePlacement(window, path, kMemmapPlacementSection, {10, 10, 700, 525});
    const QRect g = widget.geometry();
    // The inverted rectangle ends at kMinSide on each side, and it must still intersect the
    // available area of some screen.
    EXPECT_EQ(g.size(), QSize(QtPlacementWindow::kMinSide, QtPlacementWindow::kMinSide));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(g);
    EXPECT_TRUE(onScreen);
    EXPECT_FALSE(widget.isVisible());  // placing never shows the window
}

TEST(QtPlacementWindow, GoneWindowIsIgnored) {
    auto* widget = new QWidget;
    QtPlacementWindow window(widget);
    delete widget;
    // Applying to a deleted widget does nothing, and GetPlacement returns a default-constructed
    // placement.
    window.ApplyPlacement({});
    EXPECT_EQ(window.GetPlacement(), WindowPlacement{});
}

}  // namespace
}  // namespace kvo
