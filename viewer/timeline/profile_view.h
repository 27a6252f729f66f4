#pragma once
// The Profile display of the graph pane (mode 4): the kernel's own profile
// counters per line (kernel overhead, all ISRs, all LSRs, each task) as a
// share of the profile frame or as seconds, for one frame or all of them,
// drawn as bars or as a wide table with one column per frame. Holds the
// display options and the frame commands; the selected frame lives in the
// capture's ProfileTable. A pure painter onto Canvas.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/capture/profile_table.h"
#include "viewer/kernel/capture_tables.h"
#include "viewer/platform/canvas.h"

namespace kvo {

// Profile toolbar commands.
enum ProfileCommand : int {
    kCmdProfileAllFrames = 33026,
    kCmdProfilePreviousFrame = 33027,
    kCmdProfileNextFrame = 33028,
    kCmdProfilePercent = 33029,
    kCmdProfileSeconds = 33030,
    kCmdProfileWideTable = 33031,
};

// Line kind of the overhead line (only the Profile display has it).
inline constexpr int32_t kLineOverhead = 12;

// One line of the display.
struct ProfileLine {
    std::string name;  // as the names pane shows it
    int32_t lineKind = 0;
    uint32_t column = 0;
    Color color;
    std::string title{};  // the name alone: a task's without its handle
    uint32_t handle = 0;  // a task line's task; 0 for the totals
};

class ProfileView {
  public:
    enum Unit : int32_t { kPercent = 1, kSeconds = 2 };
    static constexpr int32_t kWideContentWidth = 2000;
    static constexpr int32_t kFiguresRight = 79;
    static constexpr int32_t kBarLeft = 86;
    static constexpr int32_t kBarSpare = 126;
    // Lines before the tasks: overhead, ISR total, LSR total.
    static constexpr int32_t kFirstTaskLine = 3;

    // The table must outlive the view (both belong to the session).
    explicit ProfileView(ProfileTable& table) : table_(table) {}

    // Options (they live as long as the timelines window).
    Unit unit() const { return unit_; }
    bool wideTable() const { return wideTable_; }
    int32_t selectedFrame() const { return table_.selectedFrame; }
    // A new timelines window starts with all frames.
    void SelectAllFrames() { table_.selectedFrame = -1; }

    // Runs a profile command; false for an id that is not one. The caller
    // then updates the horizontal scroll bar and repaints both panes.
    bool Command(int id);
    bool CommandEnabled(int id) const;
    bool CommandChecked(int id) const;

    // Frames the data holds; 0 when profiling is off or nothing was captured.
    uint32_t FrameCount() const;
    bool HasFrames() const { return FrameCount() > 0; }

    // Line visibility for both panes: 1 shown, -1 past the last line.
    // Task lines exist for the handle table's entries, at most one per task.
    int32_t LineVisible(int32_t line, size_t handleCount, uint32_t numTasks) const;
    // The line's name, kind, column and colour; none past the last line.
    std::optional<ProfileLine> Line(int32_t line,
                                    const std::vector<HandlePair>& pairs,
                                    const std::vector<std::string>& names,
                                    uint32_t numTasks) const;

    // One row of the line's figures (bars or the wide table), or the
    // no-frames message when there is nothing to show.
    void PaintRow(Canvas& canvas, const ProfileLine& line, const Rect& row) const;
    // The time-frame text of the header band; nothing without frames.
    // Keeps the selected frame within the frames present.
    void PaintHeader(Canvas& canvas, const Rect& header, uint32_t ticksPerSecond);
    void PaintNoFrames(Canvas& canvas) const;

    // Figures of one counter.
    double Percent(int32_t frame, uint32_t column) const;
    double Seconds(int32_t frame, uint32_t column) const;
    std::string WideTableText(uint32_t column) const;
    std::string FrameLabel() const;

  private:
    void PaintBars(Canvas& canvas, const ProfileLine& line, const Rect& row) const;

    ProfileTable& table_;
    Unit unit_ = kPercent;
    bool wideTable_ = false;
};

}  // namespace kvo
