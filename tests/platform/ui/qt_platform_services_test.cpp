/*
 * Tests the Qt message box, clipboard and file dialog services, with the modal ones driven by a
 * timer hook. Calls such as Show, SaveFile and OpenFile block in a modal event loop until the user
 * answers. So each test arms WhenModalShown first, and its timer then fires inside that loop to
 * press a button, accept or reject. Non-modal checks instead build the widget through CreateBox or
 * CreateDialog and read back its settings without showing it.
 */
#include "viewer/platform/ui/qt_clipboard.h"
#include "viewer/platform/ui/qt_file_dialogs.h"
#include "viewer/platform/ui/qt_notifier.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace kvo {
namespace {

// Runs `act` on the modal dialog of type T as soon as it is shown. Bounded:
// a dialog that is still open long after `act`, or a wait that finds none,
// closes whatever modal window is up, so a test fails instead of hanging.
template <typename T>
void WhenModalShown(std::function<void(T*)> act, int triesLeft = 1000) {
    // Polls every 10 ms, so the default of 1000 tries gives the dialog about ten seconds to
    // appear. The hook must be armed before the blocking call, because only that call's event loop
    // runs the timer.
    QTimer::singleShot(10, [act = std::move(act), triesLeft]() {
        // The active modal widget is what the blocking call opened; any other type, or none yet,
        // counts as not shown.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<T*>(modal)) {
            // The QPointer becomes null if `act` or the dialog's own close destroys the widget, so
            // the later close is skipped.
            const QPointer<QWidget> shown(dialog);
            act(dialog);
            // Ten seconds after `act`, a dialog that `act` failed to close is closed, and the
            // blocked call returns.
            QTimer::singleShot(10000, [shown]() {
                if (shown)
                    shown->close();
            });
        } else if (triesLeft > 0) {
            // Each retry schedules a fresh single shot and takes its own copy of `act`, with one
            // try fewer.
            WhenModalShown<T>(act, triesLeft - 1);
        } else if (modal != nullptr) {
            // After the last try, whatever modal widget is up is closed so the blocked call can
            // return.
            modal->close();
        }
    });
}

// CreateBox builds the box without showing it, so its settings can be read back without the timer
// hook.
TEST(QtNotifier, BoxIsModalWithOkAndPlainText) {
    // The second argument becomes the box's window title.
    QtNotifier notifier(nullptr, "Tracelens");
    const auto box =
        notifier.CreateBox("TracelensError: Data file not found.Searched for:\r<a>.kvo ");
    EXPECT_EQ(box->windowTitle(), "Tracelens");
    // A lone "\r" in the message is shown as "\n". Plain text format keeps "<a>" from being read
    // as markup.
    EXPECT_EQ(box->text(), "TracelensError: Data file not found.Searched for:\n<a>.kvo ");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    // A "\r\n" pair collapses to one "\n" rather than two, and a lone "\r" also becomes "\n". So
    // "a\r\nb\rc\nd" gives "a\nb\nc\nd".
    EXPECT_EQ(QtNotifier::DisplayText("a\r\nb\rc\nd"), "a\nb\nc\nd");
}

TEST(QtNotifier, ShowReturnsOnceOkIsPressed) {
    QString shown;
    WhenModalShown<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        // Clicking Ok ends the box's modal loop, and only then does Show below return.
        box->button(QMessageBox::Ok)->click();
    });
    QtNotifier notifier;
    notifier.Show("Rud event buf Win ShutDownMessage");
    EXPECT_EQ(shown, "Rud event buf Win ShutDownMessage");
}

TEST(QtClipboard, SetsTheSystemClipboardText) {
    QtClipboard clipboard;
    // Unlike the notifier, the clipboard keeps "\r\n" exactly as given.
    ASSERT_TRUE(clipboard.SetText("line one\r\nline two\r\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "line one\r\nline two\r\n");
}

TEST(QtClipboard, TakesTextPieceByPiece) {
    QtClipboard clipboard;
    // The producer hands text over through `sink` one piece at a time. Because of the `&&` chain,
    // it stops at the first piece the sink refuses.
    ASSERT_TRUE(clipboard.SetStreamedText([](const Clipboard::PieceSink& sink) {
        return sink("line one\r\n") && sink("Gr\xc3\xbc\xc3\x9f\r\n") && sink("three\r\n");
    }));
    // The pieces arrive joined in order, and their bytes beyond ASCII are read as UTF-8, which is
    // why the expectation uses fromUtf8.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromUtf8("line one\r\nGr\xc3\xbc\xc3\x9f\r\nthree\r\n"));
}

// A filter string alternates description and pattern, separated by "|", and each pair becomes one
// Qt name filter. The pattern's ";" separators turn into spaces inside the parentheses. Trailing
// empty fields add nothing, and an empty string gives an empty list.
TEST(QtFileDialogs, FiltersBecomeQtNameFilters) {
    struct Case {
        const char* filter;
        QStringList expected;
    };
    const Case cases[] = {
        {"kvo Data Files (*.kvo)|*.kvo", {"kvo Data Files (*.kvo)"}},
        {"Link Config File|*.icf||", {"Link Config File (*.icf)"}},
        {"Text (*.txt;*.log)|*.txt;*.log|All|*", {"Text (*.txt *.log)", "All (*)"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the filter that produced it.
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(QtFileDialogs::ToQtNameFilters(c.filter), c.expected);
    }
}

TEST(QtFileDialogs, DialogsAreSetUpFromTheRequest) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtFileDialogs dialogs;
    FileDialogRequest request;
    request.filter = "kvo Data Files (*.txt)|*.txt";
    request.defaultExtension = "txt";
    request.initialFile = (dir.path() + "/Data_Dec16_10-00-00.txt").toStdString();

    // The first argument selects a save dialog. Overwrite confirmation stays on, and the starting
    // folder comes from initialFile's parent.
    const auto save = dialogs.CreateDialog(true, request);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->fileMode(), QFileDialog::AnyFile);
    EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(save->defaultSuffix(), "txt");
    EXPECT_EQ(save->nameFilters(), QStringList{"kvo Data Files (*.txt)"});
    EXPECT_EQ(save->directory().absolutePath(), QDir(dir.path()).absolutePath());

    // With no initial file, the dialog starts in initialFolder instead.
    request.initialFile.clear();
    request.initialFolder = dir.path().toStdString();
    // A leading dot on the default extension is dropped, so ".kvo" becomes the suffix "kvo".
    request.defaultExtension = ".kvo";
    const auto open = dialogs.CreateDialog(false, request);
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    // An open dialog only accepts files that already exist.
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->defaultSuffix(), "kvo");
    EXPECT_EQ(open->directory().absolutePath(), QDir(dir.path()).absolutePath());
}

TEST(QtFileDialogs, SaveReturnsTheChosenNameWithItsExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The initial name is taken as it stands; the default extension is added.
    const QString chosen = dir.path() + "/listing";
    // Accepting at once takes the preset name "listing", which has no extension.
    WhenModalShown<QFileDialog>([](QFileDialog* dialog) {
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    });
    QtFileDialogs dialogs;
    FileDialogRequest request;
    request.filter = "kvo Data Files (*.txt)|*.txt";
    request.defaultExtension = "txt";
    request.initialFile = chosen.toStdString();
    // The dialog's default suffix adds ".txt", so the returned path is the chosen name plus
    // ".txt".
    EXPECT_EQ(dialogs.SaveFile(request),
              std::optional<std::string>((chosen + ".txt").toStdString()));

    // A rejected dialog makes OpenFile return no value at all, rather than an empty path.
    WhenModalShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(dialogs.OpenFile(request), std::nullopt);
}

}  // namespace
}  // namespace kvo
