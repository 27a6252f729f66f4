// Pictures of the usage displays for people to look at: with
// KVO_SCREENSHOT_DIR set, writes cpu_usage.png, stack_usage.png,
// profile.png, profile_table.png and resource_usage.png there. Without it
// the pictures are still drawn (and checked for bars) but not written.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <functional>
#include <map>

#include "mem_usage_session_double.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/ui/qt_canvas.h"
#include "viewer/timeline/mem_usage.h"
#include "viewer/timeline/profile_view.h"
#include "viewer/timeline/ui/mem_usage_window.h"
#include "viewer/timeline/usage_views.h"

namespace kvo {
namespace {

// Total picture width; the row and header painters get this less the 160-pixel names pane, which
// leaves 600 pixels.
constexpr int kWidth = 760;
// Height of one row; the grey header band is two of these, 36 pixels.
constexpr int kLineHeight = 18;
const Font kNormal{"Courier", 12, kFontWeightMedium};
const Font kBold{"Courier", 12, kFontWeightBold};

struct Row {
    EVENT_LIST_TYPE line;
    std::string label;
};

// Fills only the name, kind, handle and share of a display line; every other field keeps its
// default.
EVENT_LIST_TYPE Line(const std::string& name, int32_t kind, uint32_t handle, float share) {
    EVENT_LIST_TYPE line;
    line.name = name;
    line.lineKind = kind;
    line.handle = handle;
    line.share = share;
    return line;
}

// Stack figures for the stack picture. A task's figures come from the map by handle, and a handle
// missing from it gets none. Every LSR handle and the system stack get fixed figures, 96 of 256
// and 300 of 1024, both marked reliable.
class DemoStacks : public StackFigureSource {
  public:
    std::optional<TaskStackFigures> TaskFigures(uint32_t handle) override {
        const auto it = tasks.find(handle);
        if (it == tasks.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<StackFigures> LsrFigures(uint32_t) override {
        return StackFigures{96, 256, true};
    }
    StackFigures SystemStackFigures() override { return StackFigures{300, 1024, true}; }
    std::map<uint32_t, TaskStackFigures> tasks;
};

// Draws a two-pane picture: names on the left (160 pixels), the display's
// rows on the right under the grey header band.
QImage Picture(int rows,
               const std::function<std::string(int)>& name,
               const std::function<void(Canvas&, int, const Rect&)>& row,
               const std::function<void(Canvas&, const Rect&)>& header) {
    const int left = 160;
    // Leaves room for the rows plus three line heights: two for the header band and one spare.
    // With seven lines this is (7 + 3) * 18 + 3 = 183 pixels.
    const int height = (rows + 3) * kLineHeight + 3;
    QImage image(kWidth, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtCanvas canvas(painter);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    for (int k = 1; k <= rows; ++k) {
        // Row k, counted from 1, starts at (k + 1) * 18 + 3. The first row therefore sits at 39,
        // three pixels below the 36-pixel band, and with seven lines the last one ends at 165.
        const int top = (k + 1) * kLineHeight + 3;
        // The origin is reset before each name because the row painter below is called with it
        // moved by the names pane.
        canvas.SetOrigin(Point{0, 0});
        canvas.SetFont(kNormal);
        canvas.DrawTextInRect(Rect{2, top, left, top + kLineHeight}, name(k - 1),
                              kTextLeft | kTextVCenter);
        // Moves the origin by the names pane width, so the row painter's rectangle can start at x
        // 0 and still land in the right-hand pane.
        canvas.SetOrigin(Point{-left, 0});
        row(canvas, k - 1, Rect{0, top, kWidth - left, top + kLineHeight});
    }
    // The band is drawn after the rows, so it covers anything they put at the top.
    canvas.SetOrigin(Point{0, 0});
    const Rect band{0, 0, kWidth, 2 * kLineHeight};
    canvas.FillRect(band, Color{192, 192, 192});
    canvas.Draw3dEdge(band, colors::kWhite, Color{128, 128, 128});
    canvas.DrawLine(Point{0, band.bottom}, Point{kWidth, band.bottom}, colors::kBlack);
    canvas.SetFont(kBold);
    canvas.SetOrigin(Point{-left, 0});
    header(canvas, Rect{0, 0, kWidth - left, 2 * kLineHeight});
    return image;
}

// Checks a picture and then saves it under name in KVO_SCREENSHOT_DIR, but only when that variable
// is set and not empty. textOnly lets a picture without any colour pass the check.
void Keep(const QImage& image, const char* name, bool textOnly = false) {
    EXPECT_FALSE(image.isNull());
    // Something besides white and grey was drawn.
    bool coloured = false;
    // Samples every second pixel in each direction and stops at the first coloured one. A pixel
    // with equal red, green and blue does not count, so white, the greys and black text do not
    // count; only a coloured bar or line makes the check pass.
    for (int y = 0; y < image.height() && !coloured; y += 2) {
        for (int x = 0; x < image.width() && !coloured; x += 2) {
            const QColor c = image.pixelColor(x, y);
            coloured = c.red() != c.green() || c.green() != c.blue();
        }
    }
    EXPECT_TRUE(coloured || textOnly) << name;
    const char* dir = std::getenv("KVO_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    // Creates the folder and any missing parents, so the variable may name a folder that does not
    // exist yet.
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(QDir(dir).filePath(name)));
}

// The same seven lines feed both the CPU and the stack pictures: three tasks with handles 1 to 3,
// an idle task, an LSR, an ISR and the system stack, each with a CPU share.
std::vector<EVENT_LIST_TYPE> DemoLines() {
    return {Line("taskMain", kLineTask, 1, 41.5f),    Line("taskReady", kLineTask, 2, 22.25f),
            Line("taskLow", kLineTask, 3, 3.1f),      Line("taskIdle", kLineIdleTask, 4, 0.0f),
            Line("lsrTick", kLineLsr, 0x50, 6.4f),    Line("isrUart", kLineIsr, 0x60, 1.9f),
            Line("System Stack", kLineStack, 3, 0.0f)};
}

TEST(UsageScreenshots, CpuUsage) {
    const auto lines = DemoLines();
    const QImage image = Picture(
        static_cast<int>(lines.size()), [&](int i) { return lines[i].name; },
        [&](Canvas& c, int i, const Rect& r) { PaintCpuRow(c, &lines[i], r); },
        [&](Canvas& c, const Rect& h) {
            // The header's first line holds the text, and the axis is painted with the whole
            // two-line header rectangle.
            c.DrawTextInRect(Rect{1, 0, h.right, kLineHeight}, CpuHeaderText(41.5),
                             kTextLeft | kTextVCenter);
            PaintCpuAxis(c, h);
        });
    Keep(image, "cpu_usage.png");
}

TEST(UsageScreenshots, StackUsage) {
    const auto lines = DemoLines();
    DemoStacks stacks;
    // Builds a task's figures with a fixed stack top. A nonzero depth puts the saved stack pointer
    // that many bytes below the top, so depth 120 gives 0x20000F88; zero leaves the pointer 0.
    auto task = [](uint32_t used, uint32_t size, bool reliable, bool shared, uint32_t depth) {
        TaskStackFigures t;
        t.stack = StackFigures{used, size, reliable};
        t.sharedStack = shared;
        t.stackTop = 0x20001000;
        t.savedStackPointer = depth ? 0x20001000 - depth : 0;
        return t;
    };
    // Tasks 1 and 2 are reliable and have a saved pointer. Task 3 reports 420 used of 384 on a
    // shared stack, and the idle task's figures are not reliable.
    stacks.tasks[1] = task(200, 512, true, false, 120);
    stacks.tasks[2] = task(450, 512, true, false, 64);
    stacks.tasks[3] = task(420, 384, false, true, 0);
    stacks.tasks[4] = task(32, 256, false, false, 0);
    StackUsagePainter painter;
    // The painter takes its scale from all lines and figures together. This happens once, before
    // any row is painted with the same painter.
    painter.ComputeScale(lines, stacks);
    const QImage image = Picture(
        static_cast<int>(lines.size()), [&](int i) { return lines[i].name; },
        [&](Canvas& c, int i, const Rect& r) { painter.PaintRow(c, &lines[i], r, stacks); },
        [&](Canvas& c, const Rect& h) {
            c.DrawTextInRect(Rect{1, 0, h.right, kLineHeight}, painter.HeaderText(87.9),
                             kTextLeft | kTextVCenter);
            painter.PaintAxis(c, h);
        });
    Keep(image, "stack_usage.png");
}

// A ready profile of four full frames, each frame one run of columns in counters. The count
// settings agree with each other: 100 counts per tick times a frame length of 5000 gives 500000
// counts per frame, and at 100000 counts per second that is 5 seconds.
ProfileTable DemoProfile() {
    ProfileTable t;
    t.ready = true;
    t.frameCapacity = 4;
    t.frameCount = 4;
    t.frameLength = 5000;
    t.columns = 3 + ProfileTable::kExtraColumns;
    // One counter for each column of each frame slot.
    t.counterCount = t.frameCapacity * t.columns;
    t.countsPerTick = 100;
    t.countsPerFrame = 500000;
    t.countsPerSecond = 100000;
    t.secondsPerFrame = 5;
    t.counters.assign(t.counterCount, 0);
    const uint32_t shares[4][8] = {{0, 21000, 42000, 150000, 90000, 6000, 0, 11000},
                                   {0, 25000, 40000, 170000, 60000, 9000, 0, 12000},
                                   {0, 19000, 45000, 120000, 110000, 4000, 0, 10000},
                                   {0, 30000, 39000, 160000, 70000, 8000, 0, 12500}};
    for (uint32_t f = 0; f < 4; ++f) {
        for (uint32_t c = 1; c < t.columns; ++c)
            t.counters[f * t.columns + c] = shares[f][c];
        // Column 0 of frame f holds 5000 * (f + 2), so 10000, 15000, 20000 and 25000 for the four
        // frames.
        t.counters[f * t.columns] = 5000 * (f + 2);
    }
    return t;
}

// wide switches the view to its table form. That picture may hold only text, so it is kept without
// the colour check.
void ProfilePicture(bool wide, const char* name) {
    ProfileTable table = DemoProfile();
    ProfileView view(table);
    if (wide)
        view.Command(kCmdProfileWideTable);
    const std::vector<HandlePair> pairs = {{0x20000400, 1}, {0x20000480, 2}, {0x20000500, 3}};
    const std::vector<std::string> names = {"taskMain", "taskReady", "taskLow"};
    std::vector<ProfileLine> lines;
    // Collects lines for as long as LineVisible answers 1 and stops at the first other answer.
    // Each call passes the three handle pairs and three names, with 3 as the last argument.
    for (int32_t i = 0; view.LineVisible(i, pairs.size(), 3) == 1; ++i)
        lines.push_back(*view.Line(i, pairs, names, 3));
    const QImage image = Picture(
        static_cast<int>(lines.size()), [&](int i) { return lines[i].name.substr(0, 12); },
        [&](Canvas& c, int i, const Rect& r) { view.PaintRow(c, lines[i], r); },
        [&](Canvas& c, const Rect& h) { view.PaintHeader(c, h, 1000); });
    Keep(image, name, wide);
}

TEST(UsageScreenshots, Profile) {
    ProfilePicture(false, "profile.png");
    ProfilePicture(true, "profile_table.png");
}

TEST(UsageScreenshots, ResourceUsage) {
    // Twenty records of 24 bytes, all zero except those filled below.
    std::vector<uint8_t> block(480, 0);
    const uint32_t figures[][4] = {{3, 8192, 5100, 6900}, {4, 4096, 3072, 3584}, {5, 32, 4, 19},
                                   {6, 40, 12, 30},       {14, 8, 2, 3},         {15, 8, 8, 8},
                                   {16, 16, 5, 9},        {7, 64, 10, 48},       {8, 10, 3, 5},
                                   {9, 6, 6, 6},          {10, 4, 1, 2},         {17, 12, 9, 12},
                                   {12, 8, 5, 5},         {13, 20, 4, 11},       {18, 6, 7, 7}};
    // Each entry gives a record number and three values stored at bytes 12, 16 and 20 of that
    // record. Record 3, for example, starts at byte 72, so its values go to 84, 88 and 92.
    for (const auto& f : figures) {
        StoreLe32(block.data() + f[0] * 24 + 12, f[1]);
        StoreLe32(block.data() + f[0] * 24 + 16, f[2]);
        StoreLe32(block.data() + f[0] * 24 + 20, f[3]);
    }
    test::RecordingMemUsageSession session;
    session.block = block;
    // The window reads the block through the session when it opens.
    CMemUsageWindowFrame* frame = OpenMemUsageWindow(session);
    frame->resize(kWidth, 460);
    // Lets the resized window lay itself out and paint before it is grabbed.
    QApplication::processEvents();
    Keep(frame->grab().toImage(), "resource_usage.png");
    // The test owns the window and deletes it itself.
    delete frame;
}

}  // namespace
}  // namespace kvo
