// The tool bars and commands of CSplitWindowFrame: the buttons with their
// texts, keys and tool tips, their enabled and pressed states, and what each
// command does (display modes, sorting, zoom, filters, profile frames).
#include <QAction>
#include <QToolBar>

#include "viewer/export/ui/export_button.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/notifier.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_icons.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

// Kernel release from which the CPU Usage button opens the profile display instead of the plain
// CPU display; SetMode compares the session's kernel version against it.
constexpr KernelRelease kFirstProfileKernel = release::k4_1_0;

// Pairs a command id with its button text; TextOf searches the table below for it.
struct CommandText {
    int id;
    const char* text;
};

// The commands' texts; the tool tips show them.
constexpr CommandText kCommandTexts[] = {
    {kTlCmdOpenDataFile, "Open another data file"},
    {kTlCmdPreviousDataFile, "Open the previous data file"},
    {kTlCmdNextDataFile, "Open the next data file"},
    {kTlCmdShowTasks, "Display Tasks"},
    {kTlCmdShowLsrs, "Display LSRs"},
    {kTlCmdShowIsrs, "Display ISRs"},
    {kTlCmdEventTimelines, "Event Timelines"},
    {kTlCmdCpuUsage, "CPU Usage"},
    {kTlCmdStackUsage, "Stack Usage"},
    {kTlCmdErrorWindow, "Display Error Window"},
    {kTlCmdDetailWindow, "Display Event Details window"},
    {kTlCmdCrosshair, "Display pointer as Crosshair"},
    {kTlCmdOptions, "Options"},
    {kTlCmdHelp, "Help"},
    {kTlCmdSortAlphaStack, "Sort Alphabetically"},
    {kTlCmdSortAlphaCpu, "Sort Alphabetically"},
    {kTlCmdSortAlpha, "Sort Alphabetically"},
    {kTlCmdSortStack, "Sort by Size Used "},
    {kTlCmdSortCpu, "Sort by Size "},
    {kTlCmdSortTime, "Sort byTime, Right Click to set Time "},
    {kTlCmdZoomInMax, "Zoom in max"},
    {kTlCmdZoomIn, "Zoom in"},
    {kTlCmdZoomOut, "Zoom out"},
    {kTlCmdZoomOutMax, "Zoom out max"},
    {kTlCmdScalePercent, "Scale by percent of 100 "},
    {kTlCmdScaleBytes, "Scale by actual size "},
    {kTlCmdProfileAllFrames, "All profile frames"},
    {kTlCmdProfilePreviousFrame, "Previous profile frame"},
    {kTlCmdProfileNextFrame, "Next profile frame"},
    {kTlCmdProfilePercent, "Show percent of the frame"},
    {kTlCmdProfileSeconds, "Show seconds"},
    {kTlCmdProfileWideTable, "Wide table, one column per frame"},
};

// Linear search of kCommandTexts; an id missing from the table yields an empty text, which then
// becomes both the button label and, through TipOf, its tool tip.
const char* TextOf(int id) {
    for (const CommandText& c : kCommandTexts) {
        if (c.id == id)
            return c.text;
    }
    return "";
}

// Keys of the commands that have one; the first is shown in the tool tip.
QList<QKeySequence> ShortcutsOf(int id) {
    // Only these three commands get keys; every other command returns an empty list, so
    // setShortcuts gives its button no key at all.
    switch (id) {
        case kTlCmdOpenDataFile:
            return {QKeySequence(QKeySequence::Open)};
        case kTlCmdZoomIn:
            // "=" is "+" without Shift on many keyboards.
            return {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)};
        case kTlCmdZoomOut:
            return {QKeySequence(Qt::Key_Minus)};
        default:
            return {};
    }
}

// Without keys the table text is used as it stands, trailing spaces included; with keys it is
// trimmed and the first key is appended in the platform's notation, so Zoom in with {Plus, Equal}
// shows as "Zoom in (+)".
QString TipOf(int id, const QList<QKeySequence>& keys) {
    const QString text = QString::fromLatin1(TextOf(id));
    if (keys.isEmpty())
        return text;
    return QStringLiteral("%1 (%2)").arg(text.trimmed(),
                                         keys.first().toString(QKeySequence::NativeText));
}

// Marker in the bar lists of BuildToolBars for a separator; every id there is compared against it,
// so a command with this id would get a separator instead of a button.
constexpr int kSep = 0;

}  // namespace

// Returns the button of a command, or nullptr for any id BuildToolBars made no button for, so
// callers check the result before using it.
QAction* CSplitWindowFrame::Action(TimelineCommand command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// Index follows the order in which BuildToolBars added the bars; an index outside 0 to size-1,
// negative included, gives nullptr.
QToolBar* CSplitWindowFrame::ToolBar(int index) const {
    return index >= 0 && index < static_cast<int>(toolbars_.size())
               ? toolbars_[static_cast<std::size_t>(index)]
               : nullptr;
}

// Fills actions_ and toolbars_, which Action, UpdateCommandStates and ShowToolBars read;
// ShowToolBars indexes toolbars_ without a bounds check, so it relies on all five bars built here.
void CSplitWindowFrame::BuildToolBars() {
    struct Bar {
        const char* title;
        std::vector<int> buttons;
        bool shown;
    };
    // The order of this array fixes the toolbars_ indexes that ShowToolBars uses: 0 main, 1
    // timeline sorting and zoom, 2 CPU sorting, 3 profile, 4 stack; the last three share a title
    // and start hidden.
    const Bar bars[] = {
        {"Main",
         {kTlCmdOpenDataFile, kTlCmdPreviousDataFile, kTlCmdNextDataFile, kSep, kTlCmdShowTasks,
          kTlCmdShowLsrs, kTlCmdShowIsrs, kSep, kTlCmdEventTimelines, kTlCmdCpuUsage,
          kTlCmdStackUsage, kTlCmdErrorWindow, kSep, kTlCmdDetailWindow, kTlCmdCrosshair, kSep,
          kTlCmdOptions, kTlCmdHelp},
         true},
        {"Main2",
         {kTlCmdSortAlpha, kTlCmdSortTime, kSep, kTlCmdZoomOutMax, kTlCmdZoomOut, kTlCmdZoomIn,
          kTlCmdZoomInMax},
         true},
        {"Main3", {kTlCmdSortAlphaCpu, kTlCmdSortCpu}, false},
        // Profile commands belong to the profile display.
        {"Main3",
         {kTlCmdProfileAllFrames, kTlCmdProfilePreviousFrame, kTlCmdProfileNextFrame, kSep,
          kTlCmdProfilePercent, kTlCmdProfileSeconds, kSep, kTlCmdProfileWideTable},
         false},
        {"Main3",
         {kTlCmdSortAlphaStack, kTlCmdSortStack, kSep, kTlCmdScalePercent, kTlCmdScaleBytes},
         false},
    };
    for (const Bar& bar : bars) {
        QToolBar* toolbar = addToolBar(bar.title);
        // Appending the index keeps object names unique although three bars share a title: they
        // become Main3_2, Main3_3 and Main3_4, as QMainWindow's state saving needs distinct names.
        toolbar->setObjectName(QString("%1_%2").arg(bar.title).arg(toolbars_.size()));
        toolbar->setAllowedAreas(Qt::AllToolBarAreas);
        toolbar->setIconSize(QSize(20, 20));
        for (int id : bar.buttons) {
            if (id == kSep) {
                toolbar->addSeparator();
                continue;
            }
            // Each button gets a drawn icon and its label from the text table.
            QAction* action = toolbar->addAction(MakeTimelineIcon(id), TextOf(id));
            action->setData(id);
            const QList<QKeySequence> keys = ShortcutsOf(id);
            action->setShortcuts(keys);
            action->setToolTip(TipOf(id, keys));
            // Every button but Help is checkable so it can show a pressed state, which
            // UpdateCommandStates sets after each command.
            action->setCheckable(id != kTlCmdHelp);
            // Keyed by command id so Action can find a button by its command; each id appears in
            // one bar only, so no entry is overwritten.
            actions_[id] = action;
            // The id is captured by value, so each button sends its own command to Command.
            connect(action, &QAction::triggered, this,
                    [this, id] { Command(static_cast<TimelineCommand>(id)); });
        }
        toolbar->setVisible(bar.shown);
        toolbars_.push_back(toolbar);
    }
    // Beside the file commands.
    exportActions_ = AddExportButton(
        *toolbars_[0],
        [this](ExportFormat format) {
            RunExportCommand(*this, session_.Exporter(), session_.GetNotifier(), format);
        },
        Action(kTlCmdShowTasks));
    // QToolBar::insertSeparator puts the separator directly before the Display Tasks button,
    // setting apart whatever AddExportButton placed ahead of that button from the display filters.
    toolbars_[0]->insertSeparator(Action(kTlCmdShowTasks));
}

// Derives every button's enabled and pressed state from the graph pane, the session and sortType_;
// Command calls it after each command, so the toggle a click makes on a checkable button is
// replaced by the derived state.
void CSplitWindowFrame::UpdateCommandStates() {
    const TimelineGraphPane& g = *graph_;
    const int32_t mode = g.displayMode();
    // Does nothing for a command that has no button.
    const auto set = [this](int id, bool enabled, bool pressed) {
        if (QAction* a = Action(static_cast<TimelineCommand>(id))) {
            a->setEnabled(enabled);
            a->setChecked(pressed);
        }
    };
    set(kTlCmdOpenDataFile, true, false);
    set(kTlCmdPreviousDataFile, session_.HasDataFile(-1), false);
    set(kTlCmdNextDataFile, session_.HasDataFile(+1), false);
    set(kTlCmdShowTasks, true, g.filters().showTasks);
    set(kTlCmdShowLsrs, true, g.filters().showLsrs);
    set(kTlCmdShowIsrs, true, g.filters().showIsrs);
    // Any stack scan is stopped while the timelines, CPU or profile display is shown; since this
    // runs on every state update, it also happens when the mode did not change.
    if (mode == kModeEventTimelines || mode == kModeCpuUsage || mode == kModeProfile)
        session_.StopStackScan();
    set(kTlCmdEventTimelines, true, mode == kModeEventTimelines);
    set(kTlCmdCpuUsage, !session_.ClockFromTickCount(),
        mode == kModeCpuUsage || mode == kModeProfile);
    set(kTlCmdStackUsage, true, mode == kModeStackUsage);
    // An error window left over while the flag is clear goes.
    if (!g.errorWindowOpen() && error_)
        CloseErrorWindow();
    set(kTlCmdErrorWindow, ErrorList::errorRowCount(session_.ErrorBuffer()) >= 2,
        g.errorWindowOpen());
    set(kTlCmdDetailWindow, mode == kModeEventTimelines,
        mode == kModeEventTimelines && g.detailTracking());
    set(kTlCmdCrosshair, true, g.crosshairOn());
    set(kTlCmdOptions, true, false);
    set(kTlCmdHelp, true, false);
    // The three alphabetical buttons sit on different bars but show one shared sort state.
    for (int id : {kTlCmdSortAlpha, kTlCmdSortAlphaCpu, kTlCmdSortAlphaStack})
        set(id, true, sortType_ == kSortAlphabetical);
    set(kTlCmdSortStack, true, sortType_ == kSortStackUsed);
    set(kTlCmdSortCpu, true, sortType_ == kSortCpuShare);
    set(kTlCmdSortTime, true, sortType_ == kSortTimeAfterReference);
    set(kTlCmdZoomInMax, g.canZoomIn(), false);
    set(kTlCmdZoomIn, g.canZoomIn(), false);
    set(kTlCmdZoomOut, g.hScrollShown(), false);
    set(kTlCmdZoomOutMax, g.hScrollShown(), false);
    set(kTlCmdScalePercent, true, !g.stackInBytes());
    set(kTlCmdScaleBytes, true, g.stackInBytes());
    // The profile view decides both states of its own buttons.
    for (int id : {kTlCmdProfileAllFrames, kTlCmdProfilePreviousFrame, kTlCmdProfileNextFrame,
                   kTlCmdProfilePercent, kTlCmdProfileSeconds, kTlCmdProfileWideTable})
        set(id, profile_->CommandEnabled(id), profile_->CommandChecked(id));
}

// Runs one button command and then refreshes every button state.
void CSplitWindowFrame::Command(TimelineCommand command) {
    TimelineGraphPane& g = *graph_;
    // A copy of the pane's filters; each filter case flips one flag and writes the whole set back
    // through SetFilters.
    LineFilters filters = g.filters();
    switch (command) {
        case kTlCmdOpenDataFile:
            // 0 asks LoadDataFile for another file, while -1 and +1 step to the previous or next
            // one.
            LoadDataFile(0);
            break;
        case kTlCmdPreviousDataFile:
            LoadDataFile(-1);
            break;
        case kTlCmdNextDataFile:
            LoadDataFile(+1);
            break;
        case kTlCmdShowTasks:
            filters.showTasks = !filters.showTasks;
            g.SetFilters(filters);
            RepaintPanes();
            break;
        case kTlCmdShowLsrs:
            filters.showLsrs = !filters.showLsrs;
            g.SetFilters(filters);
            RepaintPanes();
            break;
        case kTlCmdShowIsrs:
            filters.showIsrs = !filters.showIsrs;
            g.SetFilters(filters);
            RepaintPanes();
            break;
        case kTlCmdEventTimelines:
        case kTlCmdCpuUsage:
        case kTlCmdStackUsage:
            // The three display buttons map onto their modes; for the CPU button SetMode may pick
            // the profile display instead.
            SetMode(command == kTlCmdEventTimelines ? kModeEventTimelines
                    : command == kTlCmdCpuUsage     ? kModeCpuUsage
                                                    : kModeStackUsage);
            break;
        case kTlCmdErrorWindow:
            ToggleErrorWindow();
            break;
        case kTlCmdDetailWindow:
            // Details belong to the timelines; the other displays have none.
            if (g.displayMode() == kModeEventTimelines)
                ToggleDetailWindow();
            break;
        case kTlCmdCrosshair:
            // The crosshair only needs the right pane redrawn, not all panes.
            g.SetCrosshair(!g.crosshairOn());
            right_->Redraw();
            break;
        case kTlCmdOptions: {
            // Settings are read right after ShowOptions returns, so font size and guide lines take
            // whatever values the session then holds, changed or not.
            session_.ShowOptions();
            const ConfigSettings& configs = session_.Configs();
            g.setFontSize(configs.clientFontSize);
            // The guide line settings are numbers; any nonzero value turns that guide line on.
            g.SetGuidelines(configs.displayHorizGuideLines != 0,
                            configs.displayVertGuideLines != 0);
            // SizeSplitter runs before the repaint so the panes are drawn at their new widths.
            SizeSplitter();  // another font size may need another width
            RepaintPanes();
            break;
        }
        case kTlCmdHelp:
            session_.ShowHelp();
            break;
        // All three alphabetical buttons lead to the same sort.
        case kTlCmdSortAlpha:
        case kTlCmdSortAlphaCpu:
        case kTlCmdSortAlphaStack:
            Sort(kSortAlphabetical);
            break;
        case kTlCmdSortStack:
            Sort(kSortStackUsed);
            break;
        case kTlCmdSortCpu:
            Sort(kSortCpuShare);
            break;
        case kTlCmdSortTime:
            Sort(kSortTimeAfterReference);
            break;
        case kTlCmdZoomInMax:
            g.ZoomInMax();
            RepaintPanes();
            break;
        case kTlCmdZoomIn:
            // Unlike the max zooms, which always repaint, a single step repaints only when zoomBy
            // returns true.
            if (g.zoomBy(TimelineGraphPane::kZoomInStep))
                RepaintPanes();
            break;
        case kTlCmdZoomOut:
            if (g.zoomBy(TimelineGraphPane::kZoomOutStep))
                RepaintPanes();
            break;
        case kTlCmdZoomOutMax:
            g.ZoomOutMax();
            RepaintPanes();
            break;
        case kTlCmdScalePercent:
        case kTlCmdScaleBytes: {
            const bool bytes = command == kTlCmdScaleBytes;
            // Clicking the already pressed scale button changes nothing; otherwise the graph and,
            // if present, the stack view switch together and the horizontal range is recomputed
            // for the new scale.
            if (g.stackInBytes() != bytes) {
                g.SetStackInBytes(bytes);
                if (stackView_)
                    stackView_->SetStackInBytes(bytes);
                g.UpdateHScroll();
                RepaintPanes();
            }
            break;
        }
        case kTlCmdProfileAllFrames:
        case kTlCmdProfilePreviousFrame:
        case kTlCmdProfileNextFrame:
        case kTlCmdProfilePercent:
        case kTlCmdProfileSeconds:
        case kTlCmdProfileWideTable:
            // The profile view handles its own commands; the scroll range is recomputed afterwards
            // in case its content changed.
            profile_->Command(command);
            g.UpdateHScroll();
            RepaintPanes();
            break;
    }
    // Also runs for commands that changed nothing or were refused, which restores the pressed
    // state of the clicked button.
    UpdateCommandStates();
}

// sortType_ is stored first so the next UpdateCommandStates presses the matching buttons; Sort
// does not call it itself, Command does. The graph's reference time goes along with the type, and
// the scroll range is recomputed for the new order.
void CSplitWindowFrame::Sort(int32_t type) {
    sortType_ = type;
    SortLines(*data_, type, graph_->referenceTime(), session_);
    graph_->UpdateHScroll();
    RepaintPanes();
}

// Shows the one mode-specific bar that fits the current display and hides the other three; bar 0
// is left as it is.
void CSplitWindowFrame::ShowToolBars() {
    const int32_t mode = graph_->displayMode();
    toolbars_[1]->setVisible(mode == kModeEventTimelines);
    toolbars_[2]->setVisible(mode == kModeCpuUsage);
    toolbars_[3]->setVisible(mode == kModeProfile);
    toolbars_[4]->setVisible(mode == kModeStackUsage);
}

void CSplitWindowFrame::SetMode(int32_t mode) {
    TimelineGraphPane& g = *graph_;
    // Returning to the timelines restores the view state saved when they were left.
    if (mode == kModeEventTimelines) {
        g.RestoreTimelineState();
        g.SetDisplayMode(kModeEventTimelines);
        g.recomputeView();
    } else if (mode == kModeCpuUsage) {
        // Kernels before kFirstProfileKernel get the plain CPU usage display, kernels at or after
        // it the profile display.
        const int32_t next =
            KernelRelease{session_.KernelVersion()} < kFirstProfileKernel ? kModeCpuUsage : kModeProfile;
        // With an empty handle table the profile display is refused with a notice, and the early
        // return leaves toolbars, scroll range and detail window as they were.
        if (next == kModeProfile && session_.HandleTableEmpty()) {
            session_.GetNotifier().Show(
                "TracelensError: Profile functions have not been implemented in Tracelens Live "
                "yet.");
            return;
        }
        // The timeline view state is saved only when leaving the timelines, so moving between the
        // other displays keeps the state saved on the way out.
        if (g.displayMode() == kModeEventTimelines)
            g.SaveTimelineState();
        g.SetDisplayMode(next);
    } else {
        // The stack display needs a task table; without one a notice is shown and nothing changes.
        if (!session_.HasTaskTable()) {
            session_.GetNotifier().Show(
                "TracelensError: Stack functions have not been implemented in Tracelens Live yet.");
            return;
        }
        if (g.displayMode() == kModeEventTimelines)
            g.SaveTimelineState();
        g.SetDisplayMode(kModeStackUsage);
        // Entering the stack display always starts in percent scale, in the graph and in the stack
        // view if there is one.
        g.SetStackInBytes(false);
        if (stackView_)
            stackView_->SetStackInBytes(false);
    }
    // Reached only once a display was set: toolbars, scroll range and detail window then follow
    // the new mode.
    ShowToolBars();
    g.UpdateHScroll();
    // The detail window is hidden for every display but the timelines.
    if (mode != kModeEventTimelines)
        HideDetail();
    RepaintPanes();
}

}  // namespace kvo
