#include "viewer/timeline/ui/split_window_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "viewer/export/ui/export_button.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/ui/qt_canvas.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/ui/qt_placement_window.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/ui/timeline_data_window.h"
#include "viewer/timeline/ui/timeline_error_window.h"
#include "viewer/timeline/ui/timeline_icons.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

constexpr uint32_t kFirstProfileKernel = 0x410;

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

const char* TextOf(int id) {
    for (const CommandText& c : kCommandTexts) {
        if (c.id == id)
            return c.text;
    }
    return "";
}

// Keys of the commands that have one; the first is shown in the tool tip.
QList<QKeySequence> ShortcutsOf(int id) {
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

QString TipOf(int id, const QList<QKeySequence>& keys) {
    const QString text = QString::fromLatin1(TextOf(id));
    if (keys.isEmpty())
        return text;
    return QStringLiteral("%1 (%2)").arg(text.trimmed(),
                                         keys.first().toString(QKeySequence::NativeText));
}

// The larger of a wheel step's two axes, with its sign.
int Dominant(QPoint d) {
    return std::abs(d.x()) >= std::abs(d.y()) ? d.x() : d.y();
}

// One wheel notch moves the names pane by three of its scroll steps.
constexpr double kNamesNotchPixels = 30.0;
constexpr double kNotch = 120.0;

constexpr int kSep = 0;

}  // namespace

CSplitWindowFrame::CSplitWindowFrame(TimelineSession& session,
                                     TimelineMessages messages,
                                     QWidget* parent)
    : QMainWindow(parent), session_(session), messages_(messages) {
    setWindowTitle(kTitle);
    setWindowIcon(MakeTimelineIcon(kTlCmdEventTimelines));
    setAttribute(Qt::WA_DeleteOnClose, false);
    session_.EnsureCaptureLoaded();
    data_ = std::make_unique<TimelineData>(session_.Trace());
    graph_ = std::make_unique<TimelineGraphPane>(*data_);
    ConfigSettings& configs = session_.Configs();
    graph_->setFontSize(configs.clientFontSize);
    graph_->horizontalGuidelines = configs.displayHorizGuideLines != 0;
    graph_->verticalGuidelines = configs.displayVertGuideLines != 0;
    // The other displays of the graph pane.
    graph_->SetModeView(kModeCpuUsage, &cpuView_);
    if (StackFigureSource* stacks = session_.StackSource()) {
        stackView_ = std::make_unique<StackModeView>(
            *stacks,
            [this]() -> const std::vector<EVENT_LIST_TYPE>& { return session_.Trace().lines; },
            [this] {
                session_.BeginStackPaint();
                // What the rows find to report waits until the paint is over.
                QMetaObject::invokeMethod(
                    this, [this] { session_.ShowStackNotices(); }, Qt::QueuedConnection);
            });
        graph_->SetModeView(kModeStackUsage, stackView_.get());
    }
    // The Profile display paints through the graph surface itself: its
    // lines are not the timeline lines.
    ProfileTable* counters = session_.ProfileCounters();
    profile_ = std::make_unique<ProfileModeView>(counters != nullptr ? *counters : noProfile_,
                                                 [this] { return session_.ProfileFacts(); });
    profile_->View().SelectAllFrames();
    session_.WindowCreated(kWindowKind);

    QtPlacementWindow placement(this);
    RestorePlacement(placement, session_.SettingsPath(), kTimelinePlacementSection,
                     PlacementRect{10, 10, 700, 525});

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    left_ = new CTimelineLeftPane(*this, names_, splitter_);
    right_ = new CTimelineRightPane(*this, *graph_, splitter_);
    splitter_->addWidget(left_);
    splitter_->addWidget(right_);
    splitter_->setStretchFactor(1, 1);
    setCentralWidget(splitter_);
    // Only the user moves the splitter this way; its own layout does not.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { SplitterDragged(); });

    graph_->crosshairOn = configs.crosshairButtonEnabled != 0;
    graph_->detailTracking = configs.dataButtonEnabled != 0;
    names_.Link(graph_.get());
    names_.LinkProfile(profile_.get());
    right_->SetNamesPane(left_);
    right_->SetProfile(profile_.get());

    BuildToolBars();
    if (graph_->detailTracking)
        OpenDetailWindow();

    auto* ready = new QLabel(this);
    pathPane_ = new QLabel(this);
    pathPane_->setMinimumWidth(200);
    pathPane_->setMaximumWidth(2000);
    statusBar()->addWidget(ready);
    statusBar()->addWidget(pathPane_, 1);
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
    created_ = true;
    UpdateCommandStates();
}

CSplitWindowFrame::~CSplitWindowFrame() {
    delete detail_.data();
    delete error_.data();
}

QAction* CSplitWindowFrame::Action(TimelineCommand command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

QToolBar* CSplitWindowFrame::ToolBar(int index) const {
    return index >= 0 && index < static_cast<int>(toolbars_.size())
               ? toolbars_[static_cast<std::size_t>(index)]
               : nullptr;
}

void CSplitWindowFrame::BuildToolBars() {
    struct Bar {
        const char* title;
        std::vector<int> buttons;
        bool shown;
    };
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
        toolbar->setObjectName(QString("%1_%2").arg(bar.title).arg(toolbars_.size()));
        toolbar->setAllowedAreas(Qt::AllToolBarAreas);
        toolbar->setIconSize(QSize(20, 20));
        for (int id : bar.buttons) {
            if (id == kSep) {
                toolbar->addSeparator();
                continue;
            }
            QAction* action = toolbar->addAction(MakeTimelineIcon(id), TextOf(id));
            action->setData(id);
            const QList<QKeySequence> keys = ShortcutsOf(id);
            action->setShortcuts(keys);
            action->setToolTip(TipOf(id, keys));
            action->setCheckable(id != kTlCmdHelp);
            actions_[id] = action;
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
    toolbars_[0]->insertSeparator(Action(kTlCmdShowTasks));
}

int CSplitWindowFrame::NamesFitWidth() const {
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QtCanvas canvas(painter);
    return names_.FitWidth(canvas);
}

void CSplitWindowFrame::SizeSplitter() {
    // The stored width is the user's choice, made by dragging the splitter;
    // until a drag in this window the pane is at least wide enough for its
    // names and handles. A narrow window only lends it half its width for
    // the time being.
    const int client = std::max(splitter_->width(), 20);
    int width = session_.Configs().leftTimeLinePaneWidth;
    if (!dragged_)
        width = std::max(width, NamesFitWidth());
    if (client < 2 * width)
        width = client / 2;
    width = std::max(width, 10);
    if (!splitterSized_)
        graph_->ArmFirstSize();
    splitter_->setSizes({width, std::max(client - width, 10)});
    splitterSized_ = true;
}

void CSplitWindowFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!created_)
        return;
    // After the layout has given the splitter its new width.
    QMetaObject::invokeMethod(
        this, [this] { SizeSplitter(); }, Qt::QueuedConnection);
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
}

void CSplitWindowFrame::SplitterDragged() {
    dragged_ = true;
    if (left_->width() >= 10)
        session_.Configs().leftTimeLinePaneWidth = left_->width();
    right_->Redraw();
}

void CSplitWindowFrame::RepaintPanes() {
    left_->Redraw();
    right_->Redraw();
}

void CSplitWindowFrame::UpdateCommandStates() {
    const TimelineGraphPane& g = *graph_;
    const int32_t mode = g.displayMode;
    const auto set = [this](int id, bool enabled, bool pressed) {
        if (QAction* a = Action(static_cast<TimelineCommand>(id))) {
            a->setEnabled(enabled);
            a->setChecked(pressed);
        }
    };
    set(kTlCmdOpenDataFile, true, false);
    set(kTlCmdPreviousDataFile, session_.HasDataFile(-1), false);
    set(kTlCmdNextDataFile, session_.HasDataFile(+1), false);
    set(kTlCmdShowTasks, true, g.filters.showTasks);
    set(kTlCmdShowLsrs, true, g.filters.showLsrs);
    set(kTlCmdShowIsrs, true, g.filters.showIsrs);
    if (mode == kModeEventTimelines || mode == kModeCpuUsage || mode == kModeProfile)
        session_.StopStackScan();
    set(kTlCmdEventTimelines, true, mode == kModeEventTimelines);
    set(kTlCmdCpuUsage, !session_.ClockFromTickCount(),
        mode == kModeCpuUsage || mode == kModeProfile);
    set(kTlCmdStackUsage, true, mode == kModeStackUsage);
    // An error window left over while the flag is clear goes.
    if (!g.errorWindowOpen && error_)
        CloseErrorWindow();
    set(kTlCmdErrorWindow, ErrorList::errorRowCount(session_.ErrorBuffer()) >= 2,
        g.errorWindowOpen);
    set(kTlCmdDetailWindow, mode == kModeEventTimelines,
        mode == kModeEventTimelines && g.detailTracking);
    set(kTlCmdCrosshair, true, g.crosshairOn);
    set(kTlCmdOptions, true, false);
    set(kTlCmdHelp, true, false);
    for (int id : {kTlCmdSortAlpha, kTlCmdSortAlphaCpu, kTlCmdSortAlphaStack})
        set(id, true, sortType_ == kSortAlphabetical);
    set(kTlCmdSortStack, true, sortType_ == kSortStackUsed);
    set(kTlCmdSortCpu, true, sortType_ == kSortCpuShare);
    set(kTlCmdSortTime, true, sortType_ == kSortTimeAfterReference);
    set(kTlCmdZoomInMax, g.canZoomIn, false);
    set(kTlCmdZoomIn, g.canZoomIn, false);
    set(kTlCmdZoomOut, g.hScrollShown, false);
    set(kTlCmdZoomOutMax, g.hScrollShown, false);
    set(kTlCmdScalePercent, true, !g.stackInBytes);
    set(kTlCmdScaleBytes, true, g.stackInBytes);
    for (int id : {kTlCmdProfileAllFrames, kTlCmdProfilePreviousFrame, kTlCmdProfileNextFrame,
                   kTlCmdProfilePercent, kTlCmdProfileSeconds, kTlCmdProfileWideTable})
        set(id, profile_->CommandEnabled(id), profile_->CommandChecked(id));
}

void CSplitWindowFrame::Command(TimelineCommand command) {
    TimelineGraphPane& g = *graph_;
    switch (command) {
        case kTlCmdOpenDataFile:
            LoadDataFile(0);
            break;
        case kTlCmdPreviousDataFile:
            LoadDataFile(-1);
            break;
        case kTlCmdNextDataFile:
            LoadDataFile(+1);
            break;
        case kTlCmdShowTasks:
            g.filters.showTasks = !g.filters.showTasks;
            RepaintPanes();
            break;
        case kTlCmdShowLsrs:
            g.filters.showLsrs = !g.filters.showLsrs;
            RepaintPanes();
            break;
        case kTlCmdShowIsrs:
            g.filters.showIsrs = !g.filters.showIsrs;
            RepaintPanes();
            break;
        case kTlCmdEventTimelines:
        case kTlCmdCpuUsage:
        case kTlCmdStackUsage:
            SetMode(command == kTlCmdEventTimelines ? kModeEventTimelines
                    : command == kTlCmdCpuUsage     ? kModeCpuUsage
                                                    : kModeStackUsage);
            break;
        case kTlCmdErrorWindow:
            ToggleErrorWindow();
            break;
        case kTlCmdDetailWindow:
            // Details belong to the timelines; the other displays have none.
            if (g.displayMode == kModeEventTimelines)
                ToggleDetailWindow();
            break;
        case kTlCmdCrosshair:
            g.crosshairOn = !g.crosshairOn;
            right_->Redraw();
            break;
        case kTlCmdOptions: {
            session_.ShowOptions();
            const ConfigSettings& configs = session_.Configs();
            g.setFontSize(configs.clientFontSize);
            g.horizontalGuidelines = configs.displayHorizGuideLines != 0;
            g.verticalGuidelines = configs.displayVertGuideLines != 0;
            SizeSplitter();  // another font size may need another width
            RepaintPanes();
            break;
        }
        case kTlCmdHelp:
            session_.ShowHelp();
            break;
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
            if (g.stackInBytes != bytes) {
                g.stackInBytes = bytes;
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
            profile_->Command(command);
            g.UpdateHScroll();
            RepaintPanes();
            break;
    }
    UpdateCommandStates();
}

void CSplitWindowFrame::Sort(int32_t type) {
    sortType_ = type;
    SortLines(*data_, type, graph_->referenceTime,
              [this](const EVENT_LIST_TYPE& line) { return session_.StackUsed(line); });
    graph_->UpdateHScroll();
    RepaintPanes();
}

void CSplitWindowFrame::ShowToolBars() {
    const int32_t mode = graph_->displayMode;
    toolbars_[1]->setVisible(mode == kModeEventTimelines);
    toolbars_[2]->setVisible(mode == kModeCpuUsage);
    toolbars_[3]->setVisible(mode == kModeProfile);
    toolbars_[4]->setVisible(mode == kModeStackUsage);
}

void CSplitWindowFrame::SetMode(int32_t mode) {
    TimelineGraphPane& g = *graph_;
    if (mode == kModeEventTimelines) {
        g.RestoreTimelineState();
        g.SetDisplayMode(kModeEventTimelines);
        g.recomputeView();
    } else if (mode == kModeCpuUsage) {
        const int32_t next =
            session_.KernelVersion() < kFirstProfileKernel ? kModeCpuUsage : kModeProfile;
        if (next == kModeProfile && session_.HandleTableEmpty()) {
            session_.GetNotifier().Show(
                "TracelensError: Profile functions have not been implemented in Tracelens Live "
                "yet.");
            return;
        }
        if (g.displayMode == kModeEventTimelines)
            g.SaveTimelineState();
        g.SetDisplayMode(next);
    } else {
        if (!session_.HasTaskTable()) {
            session_.GetNotifier().Show(
                "TracelensError: Stack functions have not been implemented in Tracelens Live yet.");
            return;
        }
        if (g.displayMode == kModeEventTimelines)
            g.SaveTimelineState();
        g.SetDisplayMode(kModeStackUsage);
        g.stackInBytes = false;
        if (stackView_)
            stackView_->SetStackInBytes(false);
    }
    ShowToolBars();
    g.UpdateHScroll();
    if (mode != kModeEventTimelines)
        HideDetail();
    RepaintPanes();
}

void CSplitWindowFrame::OpenDetailWindow() {
    CloseDetailWindow(false);
    detail_ = new CTimelineDataWindowFrame(
        true,
        [this](int32_t index, const EVENT_LIST_TYPE* line) {
            return line != nullptr ? session_.EventDetail(index, *line)
                                   : std::vector<std::string>{};
        },
        session_.SettingsPath(), this);
    connect(detail_.data(), &CTimelineDataWindowFrame::ClosedByUser, this,
            [this] { HandleMessage(kDetailClosedMessage, 0, 0); });
}

void CSplitWindowFrame::CloseDetailWindow(bool savePlacement) {
    if (detail_) {
        detail_->CloseByOwner(savePlacement);
        detail_.clear();
    }
}

void CSplitWindowFrame::ToggleDetailWindow() {
    TimelineGraphPane& g = *graph_;
    if (g.detailTracking) {
        g.detailTracking = false;
        CloseDetailWindow(true);
    } else {
        OpenDetailWindow();
        g.detailTracking = true;
    }
    right_->Redraw();
}

void CSplitWindowFrame::CloseErrorWindow() {
    if (error_) {
        error_->CloseByOwner();
        error_.clear();
    }
}

void CSplitWindowFrame::ToggleErrorWindow() {
    TimelineGraphPane& g = *graph_;
    if (g.errorWindowOpen) {
        g.errorWindowOpen = false;
        CloseErrorWindow();
    } else {
        CloseErrorWindow();
        error_ = new CTimelineErrorWindowFrame([this] { return session_.ErrorBuffer(); },
                                               session_.SettingsPath(), this);
        connect(error_.data(), &CTimelineErrorWindowFrame::ClosedByUser, this,
                [this] { HandleMessage(kErrorClosedMessage, 0, 0); });
        error_->show();
        g.errorWindowOpen = true;
    }
    right_->Redraw();
}

void CSplitWindowFrame::Wheel(const QWheelEvent& event) {
    const QPoint angle = event.angleDelta();
    const QPoint pixels = event.pixelDelta();
    // A touchpad's begin and end of a gesture turn nothing.
    if (angle.isNull() && pixels.isNull())
        return;
    const QPoint at = splitter_->mapFromGlobal(event.globalPosition().toPoint());
    if (at.x() > splitter_->width() || at.y() < 0 || at.y() > splitter_->height())
        return;
    const bool overNames = at.x() < left_->width();
    const bool sideways =
        (event.modifiers() & Qt::ShiftModifier) != 0 || std::abs(angle.x()) > std::abs(angle.y());
    if (!sideways) {
        if (!overNames)
            Command(angle.y() < 0 ? kTlCmdZoomOut : kTlCmdZoomIn);
        return;
    }
    // A turn away from the user (or a swipe to the left) goes back in time.
    const double notches = Dominant(angle) / kNotch;
    const int swiped = Dominant(pixels);
    if (overNames) {
        left_->ScrollSideways(swiped != 0 ? -swiped : -notches * kNamesNotchPixels);
    } else {
        right_->ScrollSideways(swiped != 0 ? -swiped : -notches * right_->LineStep());
        UpdateCommandStates();
    }
}

void CSplitWindowFrame::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the window unused: scrolling. Shift, Ctrl and Alt
    // combinations stay free.
    if ((event->modifiers() & ~Qt::KeypadModifier) != 0) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            right_->StepSideways(ScrollCode::kLineBack);
            break;
        case Qt::Key_Right:
            right_->StepSideways(ScrollCode::kLineForward);
            break;
        case Qt::Key_Home:
            right_->ScrollSideways(-TimelineGraphPane::kMaxContentWidth * 2);
            break;
        case Qt::Key_End:
            right_->ScrollSideways(TimelineGraphPane::kMaxContentWidth * 2);
            break;
        case Qt::Key_Up:
            right_->ScrollRows(ScrollCode::kLineBack);
            break;
        case Qt::Key_Down:
            right_->ScrollRows(ScrollCode::kLineForward);
            break;
        case Qt::Key_PageUp:
            right_->ScrollRows(ScrollCode::kPageBack);
            break;
        case Qt::Key_PageDown:
            right_->ScrollRows(ScrollCode::kPageForward);
            break;
        default:
            QMainWindow::keyPressEvent(event);
            return;
    }
    event->accept();
    UpdateCommandStates();
}

void CSplitWindowFrame::PointerResult(const kvo::PointerResult& result, QPoint global) {
    if (result.repaint)
        left_->Redraw();
    if (!detail_ || !result.detailUpdate)
        return;
    const TimelineGraphPane& g = *graph_;
    const EVENT_LIST_TYPE* line = data_->FindLineByKey(g.Metrics().RowAt(g.cursorY));
    detail_->SetEvent(result.detailIndex, line);
    const Point at = graph_->DetailWindowPosition(global.x(), global.y(),
                                                  kvo::Size{detail_->width(), detail_->height()});
    detail_->move(at.x, at.y);
    detail_->ShowDetail(result.detailIndex >= 0);
}

void CSplitWindowFrame::HideDetail() {
    if (detail_)
        detail_->ShowDetail(false);
}

void CSplitWindowFrame::LoadDataFile(int which) {
    if (!session_.LoadDataFile(which))
        return;
    std::lock_guard<std::mutex> hold(lock_);
    graph_->InitFromModel();
    right_->SurfaceResized(right_->Surface()->width(), right_->Surface()->height());
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
    RepaintPanes();
}

void CSplitWindowFrame::Refresh() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        session_.UpdateTables();
        graph_->InitFromModel();
        right_->SurfaceResized(right_->Surface()->width(), right_->Surface()->height());
    }
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
    RepaintPanes();
    UpdateCommandStates();
}

void CSplitWindowFrame::HandleMessage(quint32 message, quint64 wParam, qint64) {
    if (message == kRefreshTablesMessage) {
        Refresh();
    } else if (message == kDetailClosedMessage) {
        session_.Configs().dataButtonEnabled = 0;
        graph_->detailTracking = false;
        detail_.clear();
        right_->Redraw();
        UpdateCommandStates();
    } else if (message == kErrorClosedMessage) {
        graph_->errorWindowOpen = false;
        error_.clear();
        right_->Redraw();
        UpdateCommandStates();
    } else if (messages_.refresh != 0 && message == messages_.refresh) {
        if (wParam != 0)
            session_.ClearDataLoaded();
        session_.Reopen(wParam != 0 ? 3 : 2);
    } else if (messages_.shutdown != 0 && message == messages_.shutdown) {
        session_.GetNotifier().Show("Rud Win ShutDownMessage");
    }
}

void CSplitWindowFrame::SaveState() {
    if (saved_)
        return;
    saved_ = true;
    ConfigSettings& configs = session_.Configs();
    configs.crosshairButtonEnabled = graph_->crosshairOn ? 1 : 0;
    CloseErrorWindow();
    if (detail_) {
        configs.dataButtonEnabled = graph_->detailTracking ? 1 : 0;
        CloseDetailWindow(true);
    } else {
        configs.dataButtonEnabled = 0;
    }
    session_.SaveConfigs();
    QtPlacementWindow placement(this);
    SavePlacement(placement, session_.SettingsPath(), kTimelinePlacementSection);
}

void CSplitWindowFrame::closeEvent(QCloseEvent* event) {
    SaveState();
    session_.WindowClosed();
    event->accept();
}

}  // namespace kvo
