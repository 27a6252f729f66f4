#pragma once
// ProfileModeView: the Profile display inside the timelines window. Decides
// which profile lines both panes show (overhead, ISRs, LSRs, tasks), paints
// the graph pane's rows and header band in that mode, keeps the wide table's
// horizontal scroll and runs the profile commands. The figures themselves
// come from ProfileView.

#include <cstdint>
#include <vector>

#include "viewer/capture/profile_table.h"
#include "viewer/kernel/capture_tables.h"
#include "viewer/platform/canvas.h"
#include "viewer/timeline/graph_pane.h"
#include "viewer/timeline/profile_view.h"

namespace kvo {

// What the profile lines are made of, valid for one paint: the handle
// table's pairs and names, and two configuration values.
struct ProfileLineFacts {
    const std::vector<HandlePair>* pairs = nullptr;
    const std::vector<std::string>* names = nullptr;
    uint32_t numTasks = 0;
    uint32_t ticksPerSecond = 0;
};

// Where the profile lines' facts come from while the capture can change.
class ProfileFactsSource {
  public:
    virtual ~ProfileFactsSource() = default;
    // The handle table and configuration values behind the profile lines.
    virtual ProfileLineFacts ProfileFacts() = 0;
};

class ProfileModeView {
  public:
    static constexpr int32_t kWideLineStep = 10;

    // `table` and `facts` must outlive the view; `facts` is asked once per
    // paint and per listing of the drawn lines.
    ProfileModeView(ProfileTable& table, ProfileFactsSource& facts);
    // Facts that hold for the view's whole life (a capture that stays).
    ProfileModeView(ProfileTable& table, const ProfileLineFacts& facts);

    ProfileView& View() { return view_; }
    const ProfileView& View() const { return view_; }

    // The lines drawn, in row order (row k shows element k - 1): visible
    // lines up to the display's limit, without the null task.
    std::vector<ProfileLine> DrawnLines() const;

    // The graph pane in Profile mode: rows, header band and time-frame
    // text, then the crosshair. Keeps the pane's content height and
    // vertical bar as the timelines paint does.
    void PaintGraph(Canvas& canvas, TimelineGraphPane& pane);

    // Profile commands; false for an id that is not one.
    bool Command(int id);
    bool CommandEnabled(int id) const { return view_.CommandEnabled(id); }
    bool CommandChecked(int id) const { return view_.CommandChecked(id); }

    // The wide table's horizontal bar for a pane of `clientWidth` (hidden
    // with bars); the content is then 2000 pixels wide.
    ScrollBarState HBar(int32_t clientWidth) const;
    bool HScroll(ScrollCode code, int32_t trackPos, int32_t clientWidth);
    // The content x at the pane's left edge (0 unless the wide table shows).
    int32_t ScrollX() const { return view_.wideTable() ? scrollX_ : 0; }

  private:
    void PaintHeader(Canvas& canvas,
                     const TimelineGraphPane& pane,
                     int32_t width,
                     uint32_t ticksPerSecond);

    ProfileLineFacts Facts() const;

    ProfileView view_;
    ProfileFactsSource* source_ = nullptr;  // null: fixed_ holds
    ProfileLineFacts fixed_;
    int32_t scrollX_ = 0;
    int32_t paintedContentHeight_ = -1;
};

}  // namespace kvo
