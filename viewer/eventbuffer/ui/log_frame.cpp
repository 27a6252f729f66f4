/*
 * Builds the event buffer window around one EventBufferLog made from the session's lines and runs
 * its commands. Each tool bar action carries a LogFrameCommand and goes through Command, which
 * either toggles an event switch or hands file, copy, export and help work to the session. Each
 * change to what is listed first stops any find, then reloads the list box with updates held off,
 * then brings the switch buttons and the line count up to date. Messages posted to the window
 * update tables, reopen the data or report shutdown, and closing saves the window placement once.
 */
#include "viewer/eventbuffer/ui/log_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <array>
#include <filesystem>

#include "viewer/eventbuffer/listing_file.h"
#include "viewer/eventbuffer/ui/tool_icons.h"
#include "viewer/export/ui/export_button.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/ui/busy_cursor.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/ui/qt_placement_window.h"

namespace kvo {

namespace {

// One row of the switch table: the command the action carries, the log switch it toggles, its
// picture and its tool tip.
struct SwitchButton {
    LogFrameCommand command;
    EventKindSwitch which;
    ToolIcon icon;
    const char* tip;
};

// One entry per event kind switch; BuildToolbar, UpdateSwitchButtons and Command all walk this
// table, so a switch added here gets its button, its check state and its handler together.
constexpr std::array<SwitchButton, kEventKindSwitchCount> kSwitchButtons = {{
    {kLogCmdTask, EventKindSwitch::kTask, ToolIcon::kTask, "Task events"},
    {kLogCmdLsr, EventKindSwitch::kLsr, ToolIcon::kLsr, "LSR events"},
    {kLogCmdIsr, EventKindSwitch::kIsr, ToolIcon::kIsr, "ISR events"},
    {kLogCmdSsr, EventKindSwitch::kSsr, ToolIcon::kSsr, "Service calls and returns"},
    {kLogCmdPortal, EventKindSwitch::kPortal, ToolIcon::kPortal, "Portal calls and returns"},
    {kLogCmdError, EventKindSwitch::kError, ToolIcon::kError, "Errors"},
    {kLogCmdInvoke, EventKindSwitch::kInvoke, ToolIcon::kInvoke, "LSR invokes"},
    {kLogCmdUser, EventKindSwitch::kUser, ToolIcon::kUser, "User events and prints"},
}};

// Default window rectangle handed to RestorePlacement.
constexpr PlacementRect kDefaultRect{10, 10, 700, 525};

}  // namespace

CLogFrame::CLogFrame(LogFrameSession& session,
                     const QString& title,
                     LogFrameMessages messages,
                     QWidget* parent)
    : QMainWindow(parent), session_(session), messages_(messages) {
    // The frame deletes itself once closed, so closeEvent is the last place it does its
    // bookkeeping.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("eventBufferWindow"));
    setWindowTitle(title);
    // Paired with WindowClosed in closeEvent, which the closed_ flag lets run only once.
    session_.WindowCreated();

    // The capture is loaded before the log is built from the session's lines, and the view needs
    // the log, so these steps keep this order.
    session_.EnsureCaptureLoaded();
    log_ = std::make_unique<EventBufferLog>(session_.Lines());
    // The view starts with the stored colour setting; its Color box reports later changes through
    // ColourToggled, which stores the value and refills.
    view_ = new CLogWindowView(*log_, session_.ColourSetting(), this);
    setCentralWidget(view_);
    connect(view_, &CLogWindowView::ColourToggled, this, &CLogFrame::ColourChanged);
    // The tool bar is built after the log exists because UpdateSwitchButtons reads the log's
    // switches.
    BuildToolbar();

    // Placeholder text until UpdateStatus fills the panes; the path pane takes the remaining
    // width.
    countPane_ = new QLabel(QStringLiteral("    "), this);
    countPane_->setMinimumWidth(140);
    pathPane_ = new QLabel(QStringLiteral("    "), this);
    statusBar()->addWidget(countPane_);
    statusBar()->addWidget(pathPane_, 1);

    QtPlacementWindow placement(this);
    RestorePlacement(placement, session_.SettingsPath(), kTraceRawPlacementSection, kDefaultRect);
    // Tables are brought up to date before the first Refill lists the lines.
    session_.UpdateTables();
    Refill();
}

CLogFrame::~CLogFrame() = default;

void CLogFrame::BuildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("Main"));
    bar->setIconSize(QSize(20, 20));
    bar->setMovable(false);
    // Makes one tool bar action: its command is kept in the action's data and in actions_, and
    // triggering it calls Command.
    auto add = [&](LogFrameCommand command, ToolIcon icon, const char* tip, bool checkable,
                   QList<QKeySequence> keys = {}) {
        QAction* action = bar->addAction(MakeToolIcon(icon), QString::fromLatin1(tip));
        action->setCheckable(checkable);
        action->setShortcuts(keys);
        // With keys, the tool tip reads for example "Save the listing to a file (Ctrl+S)" where
        // the native save key is Ctrl+S.
        if (!keys.isEmpty()) {
            // The tool tip names the keys.
            QStringList names;
            for (const QKeySequence& key : keys)
                names << key.toString(QKeySequence::NativeText);
            action->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(tip),
                                                             names.join(QStringLiteral(", "))));
        }
        action->setData(static_cast<int>(command));
        connect(action, &QAction::triggered, this, [this, command] { Command(command); });
        actions_[command] = action;
    };
    add(kLogCmdOpenDataFile, ToolIcon::kOpen, "Open another data file", false,
        {QKeySequence(QKeySequence::Open)});
    bar->addSeparator();
    add(kLogCmdSave, ToolIcon::kSave, "Save the listing to a file", false,
        {QKeySequence(QKeySequence::Save)});
    bar->addSeparator();
    // Also the plain C key; a focused Find field keeps its letters and copies
    // its own text.
    add(kLogCmdCopy, ToolIcon::kCopy, "Copy the listing to the clipboard", false,
        {QKeySequence(QKeySequence::Copy), QKeySequence(Qt::Key_C)});
    // The Export button runs an export through the session's exporter and notifier; its menu
    // entries are kept for Export().
    exportActions_ = AddExportButton(*bar, [this](ExportFormat format) {
        RunExportCommand(*this, session_.Exporter(), session_.GetNotifier(), format);
    });
    bar->addSeparator();
    for (const auto& b : kSwitchButtons)
        add(b.command, b.icon, b.tip, true);
    bar->addSeparator();
    add(kLogCmdAll, ToolIcon::kAll, "All events", true);
    bar->addSeparator();
    add(kLogCmdHelp, ToolIcon::kHelp, "Help", false);
    // Sets the check marks from the log's switches so the checkable buttons start in step with the
    // log.
    UpdateSwitchButtons();
}

// Null when no action was made for the command.
QAction* CLogFrame::Action(LogFrameCommand command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// Each switch button shows its switch, and All is checked only when the log reports every switch
// on.
void CLogFrame::UpdateSwitchButtons() {
    for (const auto& b : kSwitchButtons)
        actions_[b.command]->setChecked(log_->switches().IsOn(b.which));
    actions_[kLogCmdAll]->setChecked(log_->switches().AllOn());
}

void CLogFrame::UpdateStatus() {
    countPane_->setText(QStringLiteral("%1 lines").arg(log_->Count()));
    pathPane_->setText(QString::fromStdString(session_.DataFilePath()));
}

// A find under way is stopped first, since the lines it walks are about to change; updates are
// held off so the list is not painted between the refill and Reload.
void CLogFrame::Refill() {
    view_->CancelFind();
    List()->setUpdatesEnabled(false);
    log_->Refill();
    List()->Reload();
    List()->setUpdatesEnabled(true);
    UpdateStatus();
}

void CLogFrame::ToggleSwitch(EventKindSwitch which) {
    view_->CancelFind();
    // The list's top row is stored in the log first so Reload can show the same place after the
    // switch changes the listed lines.
    log_->SetTopRow(List()->TopRow());
    List()->setUpdatesEnabled(false);
    log_->ToggleSwitch(which);
    List()->Reload();
    List()->setUpdatesEnabled(true);
    UpdateSwitchButtons();
    UpdateStatus();
}

// Same order as ToggleSwitch, with the log's ToggleAll in place of one switch.
void CLogFrame::ToggleAll() {
    view_->CancelFind();
    log_->SetTopRow(List()->TopRow());
    List()->setUpdatesEnabled(false);
    log_->ToggleAll();
    List()->Reload();
    List()->setUpdatesEnabled(true);
    UpdateSwitchButtons();
    UpdateStatus();
}

void CLogFrame::Command(LogFrameCommand command) {
    // Switch commands are matched through the table first; others go through the switch below, and
    // an unknown command does nothing.
    for (const auto& b : kSwitchButtons) {
        if (b.command == command) {
            ToggleSwitch(b.which);
            return;
        }
    }
    switch (command) {
        case kLogCmdAll:
            ToggleAll();
            break;
        case kLogCmdSave:
            SaveToFile();
            break;
        case kLogCmdCopy:
            CopyToClipboard();
            break;
        case kLogCmdOpenDataFile:
            // A loaded file refreshes every open window, this one included.
            session_.OpenDataFile();
            break;
        case kLogCmdHelp:
            session_.ShowHelp();
            break;
        default:
            break;
    }
}

// Nothing is written if the dialog is cancelled; the suggested name is the data file's path with a
// txt extension, so run.dat becomes run.txt.
void CLogFrame::SaveToFile() {
    // The name first, then the listing goes straight into the file.
    FileDialogRequest request;
    request.filter = "kvo Data Files (*.txt)|*.txt";
    request.defaultExtension = "txt";
    std::filesystem::path initial(session_.DataFilePath());
    if (!initial.empty())
        request.initialFile = initial.replace_extension("txt").string();
    const auto chosen = session_.Dialogs().SaveFile(request);
    if (!chosen)
        return;
    std::optional<std::string> failure;
    {
        // The busy cursor lives only across the write, so it is gone before any failure message
        // shows.
        const BusyCursor busy;
        failure = SaveListingFile(
            *chosen, [this](const ListingSink& sink) { return log_->WriteListing(sink); });
    }
    if (failure)
        session_.GetNotifier().Show(*failure);
}

// The listing is streamed into the clipboard piece by piece through the same WriteListing used for
// saving.
void CLogFrame::CopyToClipboard() {
    const BusyCursor busy;
    session_.GetClipboard().SetStreamedText(
        [this](const Clipboard::PieceSink& sink) { return log_->WriteListing(sink); });
}

// Stores the setting in the session, then rebuilds the list.
void CLogFrame::ColourChanged(bool on) {
    session_.SetColourSetting(on);
    Refill();
}

// The tables update runs under tablesMutex_ and is followed only by a repaint of the visible rows;
// the list is not reloaded.
void CLogFrame::HandleMessage(quint32 message, quint64 wParam, qint64) {
    if (message == kUpdateTablesMessage) {
        {
            std::lock_guard<std::mutex> lock(tablesMutex_);
            session_.UpdateTables();
        }
        List()->viewport()->update();
        return;
    }
    // On refresh, a nonzero wParam also clears the loaded data before reopening, and the same test
    // picks the argument passed to Reopen.
    if (messages_.refresh != 0 && message == messages_.refresh) {
        if (wParam != 0)
            session_.ClearDataLoaded();
        session_.Reopen(wParam != 0 ? 3 : 2);
        return;
    }
    if (messages_.shutdown != 0 && message == messages_.shutdown)
        session_.GetNotifier().Show("Rud event buf Win ShutDownMessage");
}

// closed_ keeps placement saving and WindowClosed to a single run even if more than one close
// event arrives; the close is always accepted.
void CLogFrame::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        QtPlacementWindow placement(this);
        SavePlacement(placement, session_.SettingsPath(), kTraceRawPlacementSection);
        session_.WindowClosed();
    }
    event->accept();
}

}  // namespace kvo
