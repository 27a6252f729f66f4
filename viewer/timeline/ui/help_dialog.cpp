/*
 * Shows one help topic in a modal dialog. The constructor builds a tooltip-coloured read-only text
 * browser, then menus whose actions share one action table, loads the topic's HTML from the linked
 * resources and sizes the dialog to the screen. Printing lays a copy of the document out for the
 * printer and paints it page band by page band. ShowHelpTopic runs the dialog for one topic, and
 * WriteHelpScreenshots renders three topics to PNG and, on request, PDF files without user
 * interaction.
 */
#include "viewer/timeline/ui/help_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

#include "viewer/timeline/help_topic.h"

// The topics live in a static library: make sure its resources are linked.
static void InitHelpTopicResources() {
    Q_INIT_RESOURCE(help_topics);
}

namespace kvo {

namespace {

// A 32-pixel blue disc with a bold white question mark, drawn at run time.
QIcon HelpIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 0, 230));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(24);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pixmap);
}

// Page range and selection are switched off because PrintTo always prints the whole document.
bool AskForPrinter(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

// The printer chooser defaults to the real print dialog; SetPrinterChooser can replace it later.
CHelpDialog::CHelpDialog(QWidget* parent, int topic)
    : QDialog(parent), topic_(topic), chooser_(AskForPrinter) {
    InitHelpTopicResources();
    setWindowTitle(QString::fromLatin1(kDefaultHelpTitle));
    setModal(true);
    setWindowIcon(HelpIcon());
    // keepOnTop_ starts true, so a new dialog stays on top until the user turns it off.
    setWindowFlag(Qt::WindowStaysOnTopHint, keepOnTop_);

    view_ = new QTextBrowser(this);
    view_->setReadOnly(true);
    view_->setOpenExternalLinks(false);
    view_->setLineWrapMode(QTextEdit::WidgetWidth);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = view_->palette();
    // Base and text take the palette's tooltip colours.
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    view_->setPalette(palette);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, &CHelpDialog::ShowContextMenu);

    // BuildMenus must run before the layout so menuBar_ exists when it is installed.
    BuildMenus();
    auto* layout = new QVBoxLayout(this);
    // The view fills the client area, 2 pixels in at the top and left, 1 at
    // the bottom and right.
    layout->setContentsMargins(2, 2, 1, 1);
    layout->setMenuBar(menuBar_);
    layout->addWidget(view_);

    // Runs after view_ exists, since LoadTopic writes into it.
    LoadTopic();

    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Without a parent screen or a primary screen, 768 pixels is taken as the available height.
    const int fullHeight = screen ? screen->availableGeometry().height() : 768;
    const HelpDialogGeometry geometry = HelpDialogSize(fullHeight);
    resize(geometry.dialogWidth, geometry.dialogHeight);
}

CHelpDialog::~CHelpDialog() = default;

QAction* CHelpDialog::action(int command) const {
    // find, not operator[], so an unknown id returns null without adding an entry.
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

void CHelpDialog::LoadTopic() {
    loaded_ = false;
    QString html;
    // The no-topic document and the load-failure document both leave loaded_ false; only a
    // readable, non-empty topic file sets it.
    if (topic_ == kNoHelpTopic) {
        html = QString::fromStdString(HelpNoTopicDocument());
    } else {
        QFile file(QString::fromStdString(HelpTopicResource(topic_)));
        if (file.open(QIODevice::ReadOnly)) {
            html = QString::fromUtf8(file.readAll());
            loaded_ = !html.isEmpty();
        }
        if (!loaded_)
            html = QString::fromStdString(HelpLoadFailedDocument());
    }
    view_->setHtml(html);
}

void CHelpDialog::BuildMenus() {
    // Each action is owned by the dialog and recorded under its command id, so action() and
    // UpdateCheckMarks can reach it.
    auto make = [this](int command, const QString& text) {
        auto* action = new QAction(text, this);
        actions_[command] = action;
        return action;
    };
    QAction* copyAll = make(kHelpCopyAllCommand, QStringLiteral("&Copy All"));
    QAction* onTop = make(kHelpOnTopCommand, QStringLiteral("On Top"));
    QAction* notOnTop = make(kHelpNotOnTopCommand, QStringLiteral("Not On Top"));
    QAction* print = make(kHelpPrintCommand, QStringLiteral("Print Topic..."));
    QAction* exit = make(kHelpExitCommand, QStringLiteral("E&xit"));
    // On Top and Not On Top are shown as a checked pair; UpdateCheckMarks keeps exactly one of
    // them checked from keepOnTop_.
    onTop->setCheckable(true);
    notOnTop->setCheckable(true);

    connect(copyAll, &QAction::triggered, this, &CHelpDialog::CopyAll);
    connect(onTop, &QAction::triggered, this, [this] { SetKeepOnTop(true); });
    connect(notOnTop, &QAction::triggered, this, [this] { SetKeepOnTop(false); });
    connect(print, &QAction::triggered, this, [this] { PrintTopic(); });
    // Exit accepts the dialog, which ends a running exec().
    connect(exit, &QAction::triggered, this, &QDialog::accept);

    menuBar_ = new QMenuBar(this);
    menuBar_->addAction(copyAll);
    QMenu* keep = menuBar_->addMenu(QStringLiteral("Keep Help on top"));
    keep->addAction(onTop);
    keep->addAction(notOnTop);
    menuBar_->addAction(print);
    menuBar_->addAction(exit);
    connect(keep, &QMenu::aboutToShow, this, &CHelpDialog::UpdateCheckMarks);

    contextMenu_ = new QMenu(this);
    // The context menu reuses the menu bar's action objects, so both menus share checked state and
    // handlers.
    contextMenu_->addAction(copyAll);
    QMenu* contextKeep = contextMenu_->addMenu(QStringLiteral("Keep Help on top"));
    contextKeep->addAction(onTop);
    contextKeep->addAction(notOnTop);
    contextMenu_->addAction(print);
    contextMenu_->addSeparator();
    contextMenu_->addAction(exit);
    connect(contextMenu_, &QMenu::aboutToShow, this, &CHelpDialog::UpdateCheckMarks);
    connect(contextKeep, &QMenu::aboutToShow, this, &CHelpDialog::UpdateCheckMarks);
    // Sets the initial marks before either menu is first shown.
    UpdateCheckMarks();
}

void CHelpDialog::UpdateCheckMarks() {
    // operator[] relies on BuildMenus having created both entries.
    actions_[kHelpOnTopCommand]->setChecked(keepOnTop_);
    actions_[kHelpNotOnTopCommand]->setChecked(!keepOnTop_);
}

void CHelpDialog::ShowContextMenu(const QPoint& position) {
    contextMenu_->popup(view_->viewport()->mapToGlobal(position));
}

void CHelpDialog::CopyAll() {
    view_->selectAll();
    view_->copy();
    QTextCursor cursor = view_->textCursor();
    // Clearing the selection after copying leaves the clipboard filled but the view unhighlighted.
    cursor.clearSelection();
    view_->setTextCursor(cursor);
}

void CHelpDialog::SetKeepOnTop(bool on) {
    keepOnTop_ = on;
    UpdateCheckMarks();
    // State and check marks are updated first, so the marks are right even when the flag already
    // matches.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    // Changing the flag re-creates the native window: keep its place and size.
    const bool shown = isVisible();
    const QRect placed = geometry();
    // Qt hides a visible widget when its window flags change, so a shown dialog must be shown
    // again at its old geometry.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (!shown)
        return;
    setGeometry(placed);
    if (on) {
        show();
        raise();
        activateWindow();
    } else {
        // When dropping the on-top flag, the dialog reappears without taking focus from the window
        // the user is in.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

int CHelpDialog::PrintTopic() {
    QPrinter printer(QPrinter::HighResolution);
    // A cleared chooser or a cancelled dialog prints nothing and returns 0.
    if (!chooser_ || !chooser_(printer, this))
        return 0;
    return PrintTo(printer);
}

int CHelpDialog::PrintTo(QPrinter& printer) {
    printer.setDocName(QString::fromLatin1(kHelpPrintDocumentName));
    // Full-page mode measures the page in device pixels from the paper edge, and the layout places
    // the text area within it.
    printer.setFullPage(true);
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    const HelpPrintLayout layout = ComputeHelpPrintLayout(
        page.width(), page.height(), printer.resolution(), printer.resolution());
    if (!layout.valid)
        return 0;

    // Lay the topic out again for the printer's resolution and text area.
    const std::unique_ptr<QTextDocument> document(view_->document()->clone());
    // A cloned document is laid out against the printer's metrics, so the view's own layout is
    // untouched.
    document->documentLayout()->setPaintDevice(&printer);
    document->setPageSize(QSizeF(layout.textWidth, layout.textHeight));
    // With the page size set, the clone splits into pages of textHeight; an empty result prints
    // nothing.
    const int pages = document->pageCount();
    if (pages <= 0)
        return 0;

    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    QAbstractTextDocumentLayout::PaintContext context;
    // Printed text is forced to black whatever the view's palette.
    context.palette.setColor(QPalette::Text, Qt::black);
    for (int index = 0; index < pages; ++index) {
        if (index > 0 && !printer.newPage())
            break;
        // Each page shows one band of the document. With textHeight 1000, page index 1 covers
        // document y 1000 .. 2000, and the translation moves y 1000 to textTop. The clip keeps the
        // next band's lines off the page.
        const QRectF band(0, static_cast<qreal>(index) * layout.textHeight, layout.textWidth,
                          layout.textHeight);
        painter.save();
        painter.translate(layout.textLeft, layout.textTop - band.top());
        painter.setClipRect(band);
        context.clip = band;
        document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return pages;
}

void ShowHelpTopic(QWidget* parent, int topic) {
    CHelpDialog dialog(parent, topic);
    // Replaces the constructor's default title with the topic's own; exec blocks until the dialog
    // closes.
    dialog.setWindowTitle(QString::fromStdString(HelpTopicTitle(topic)));
    dialog.exec();
}

bool WriteHelpScreenshots(const std::string& folder, bool withPrintouts) {
    const QDir dir(QString::fromStdString(folder));
    // mkpath on "." creates the folder and any missing parents.
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    bool ok = true;
    for (const int topic :
         {kGraphicalAnalysisHelpTopic, kEventBufferHelpTopic, kMemoryMapHelpTopic}) {
        CHelpDialog dialog(nullptr, topic);
        dialog.setWindowTitle(QString::fromStdString(HelpTopicTitle(topic)));
        dialog.show();
        // Processing events lets the shown dialog lay out and paint before it is grabbed.
        QApplication::processEvents();
        const QString name = QStringLiteral("help_%1").arg(topic);
        // Failures are collected with && ok after each write, so every file is still attempted
        // after a failure.
        ok = dialog.grab().save(dir.filePath(name + QStringLiteral(".png")), "PNG") && ok;
        if (withPrintouts) {
            QPrinter printer(QPrinter::HighResolution);
            // Printing straight to a PDF file bypasses the printer chooser.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath(name + QStringLiteral(".pdf")));
            ok = dialog.PrintTo(printer) > 0 && ok;
        }
        dialog.hide();
    }
    return ok;
}

}  // namespace kvo
