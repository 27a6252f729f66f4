/*
 * Tests the options dialog, the about box and the application flow that shows the dialog, runs an
 * optimisation and stores the settings. FakeServices stands in for every message, file chooser and
 * about box: it records what would be shown and returns a preset file choice, so no test blocks on
 * a modal window. The fixture redirects QSettings to a temporary folder and copies a test
 * configuration into a work folder, where output and diagnostic files are written and checked.
 * Modal loops are driven by WhenModal, which acts on the dialog once it is the active modal
 * widget.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "regionfit/ui/about_dlg.h"
#include "regionfit/ui/dialog_services.h"
#include "regionfit/ui/regionfit_app.h"
#include "regionfit/ui/regionfit_dlg.h"
#include "regionfit_fixture.h"

namespace regionfit {
namespace {

using test::DataPath;
using test::TempDir;

namespace fs = std::filesystem;

// Clicks the box on its indicator, where a user would.
void Click(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// Records what would have been shown; never blocks.
class FakeServices : public DialogServices {
  public:
    void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
    std::optional<QString> ChooseFile(QWidget*, const FileChoice& choice) override {
        choices.push_back(choice);
        // nullopt stands for a cancelled chooser; the dialog then leaves its field unchanged.
        return chosen;
    }
    void ShowAbout(QWidget*) override { ++aboutCount; }

    std::vector<QString> messages;
    std::vector<FileChoice> choices;
    std::optional<QString> chosen;
    int aboutCount = 0;
};

class RegionfitDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every QSettings of the test lives in the temporary folder.
        const QString folder = QString::fromStdString(settingsDir_.Path().string());
        // Both formats are redirected, whichever one the code under test opens.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
    void Store(const QString& icf, const QString& map, int options) {
        // Uses the same names and group that RegionfitSettings::Load reads, so Load sees these
        // values.
        QSettings store(QStringLiteral("kvo"), QStringLiteral("Regionfit"));
        store.beginGroup(QStringLiteral("Regionfit"));
        store.setValue(QStringLiteral("icfFileName"), icf);
        store.setValue(QStringLiteral("mapFileName"), map);
        store.setValue(QStringLiteral("GuiOptions"), options);
        store.sync();
    }
    QVariant Stored(const char* key) {
        QSettings store(QStringLiteral("kvo"), QStringLiteral("Regionfit"));
        store.beginGroup(QStringLiteral("Regionfit"));
        return store.value(QString::fromLatin1(key));
    }
    QString Config() {
        const std::string path = workDir_.File("app.icf");
        // The copy is overwritten on every call, so repeated calls return the same path with fresh
        // content; output files are written beside it.
        fs::copy_file(DataPath("app.icf"), path, fs::copy_options::overwrite_existing);
        return QString::fromStdString(path);
    }
    QString Work(const char* name) { return QString::fromStdString(workDir_.File(name)); }

    TempDir settingsDir_;
    TempDir workDir_;
    FakeServices services_;
};

TEST_F(RegionfitDialogTest, FirstStartTurnsDiagnosticsOn) {
    RegionfitSettings settings = RegionfitSettings::Load();
    // With nothing stored the options start at 1, the diagnostics bit.
    EXPECT_EQ(settings.guiOptions, 1);
    CRegionfitDlg dialog(settings, services_);
    EXPECT_EQ(dialog.windowTitle(), "Regionfit");
    EXPECT_EQ(dialog.DiagnosticsCheck()->text(), "Create Diagnostic File");
    EXPECT_EQ(dialog.ArmV8Check()->text(), "Add ARMv8 Alignment Stats");
    EXPECT_TRUE(dialog.DiagnosticsCheck()->isChecked());
    EXPECT_TRUE(dialog.ArmV8Check()->isEnabled());
    EXPECT_FALSE(dialog.ArmV8Check()->isChecked());
    EXPECT_TRUE(dialog.OptimizeButton()->isDefault());
}

TEST_F(RegionfitDialogTest, StoredOptionsLoseBitTwo) {
    Store("x.icf", "y.map", 2 | 4);
    const RegionfitSettings settings = RegionfitSettings::Load();
    EXPECT_EQ(settings.icfFileName, "x.icf");
    EXPECT_EQ(settings.mapFileName, "y.map");
    // Bit 2 is dropped on load, so 2 | 4 = 6 becomes 4, while the file names are kept.
    EXPECT_EQ(settings.guiOptions, 4);
}

TEST_F(RegionfitDialogTest, CheckBoxesToggleTheirBits) {
    RegionfitSettings settings;
    settings.guiOptions = 1 | 4;
    CRegionfitDlg dialog(settings, services_);
    dialog.show();
    Click(dialog.DiagnosticsCheck());
    // Unchecking diagnostics clears bit 1 and disables the ARMv8 box, which keeps its check mark
    // and bit 4.
    EXPECT_EQ(settings.guiOptions, 4);  // the ARMv8 bit keeps its value
    EXPECT_FALSE(dialog.DiagnosticsCheck()->isChecked());
    EXPECT_FALSE(dialog.ArmV8Check()->isEnabled());
    EXPECT_TRUE(dialog.ArmV8Check()->isChecked());
    Click(dialog.ArmV8Check());  // disabled: no effect
    EXPECT_EQ(settings.guiOptions, 4);
    Click(dialog.DiagnosticsCheck());
    EXPECT_TRUE(dialog.ArmV8Check()->isEnabled());
    Click(dialog.ArmV8Check());
    // Once enabled again, the ARMv8 box toggles bit 4 off: 5 becomes 1.
    EXPECT_EQ(settings.guiOptions, 1);
    EXPECT_FALSE(dialog.ArmV8Check()->isChecked());
}

TEST_F(RegionfitDialogTest, EditsAndBrowseButtonsFillTheSettings) {
    RegionfitSettings settings;
    CRegionfitDlg dialog(settings, services_);
    dialog.show();
    QTest::keyClicks(dialog.IcfEdit(), "cfg/app.icf");
    EXPECT_EQ(settings.icfFileName, "cfg/app.icf");

    services_.chosen = QStringLiteral("/maps/app.map");
    // The chooser's result goes into both the edit and the settings.
    QTest::mouseClick(dialog.MapBrowseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.MapEdit()->text(), "/maps/app.map");
    EXPECT_EQ(settings.mapFileName, "/maps/app.map");
    services_.chosen = std::nullopt;  // cancelled: the field stays
    QTest::mouseClick(dialog.IcfBrowseButton(), Qt::LeftButton);
    EXPECT_EQ(settings.icfFileName, "cfg/app.icf");

    ASSERT_EQ(services_.choices.size(), 2u);
    EXPECT_EQ(services_.choices[0].filter, "Map File (*.map)");
    EXPECT_EQ(services_.choices[0].defaultSuffix, "map");
    EXPECT_EQ(services_.choices[1].filter, "Link Config File (*.icf)");
    EXPECT_EQ(services_.choices[1].defaultSuffix, "icf");
    // Each choice passes a filter, a default suffix and the current field text as the starting
    // path.
    EXPECT_EQ(services_.choices[1].currentPath, "cfg/app.icf");

    QTest::mouseClick(dialog.AboutButton(), Qt::LeftButton);
    EXPECT_EQ(services_.aboutCount, 1);
}

TEST_F(RegionfitDialogTest, AboutBox) {
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "About Regionfit");
    const QLabel* text = about.findChild<QLabel*>(QStringLiteral("aboutText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Regionfit, Version 1.0");
}

TEST_F(RegionfitDialogTest, OptimizeRunsShowsTheResultAndSaves) {
    RegionfitSettings settings = RegionfitSettings::Load();
    CRegionfitDlg dialog(settings, services_);
    dialog.show();
    QTest::keyClicks(dialog.IcfEdit(), Config());
    Click(dialog.ArmV8Check());
    QTest::mouseClick(dialog.OptimizeButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    CRegionfitApp app(services_);
    int result = 0;
    // Here the files were found and false comes back, with the result written through the pointer.
    // The loaded option 1 plus the ARMv8 click gives the stored 5, and bit 1 causes the diagnostic
    // file to be written beside the configuration.
    EXPECT_FALSE(app.OptimizeOnce(settings, &result));
    EXPECT_EQ(result, 1);
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_EQ(services_.messages[0], Work("Regionfit.txt") + " \nhas been created.");
    EXPECT_TRUE(fs::exists(workDir_.File("RegionfitDiag.txt")));
    EXPECT_EQ(Stored("icfFileName").toString(), Config());
    // The empty map name did not stop the run and is stored as it was typed.
    EXPECT_EQ(Stored("mapFileName").toString(), "");
    EXPECT_EQ(Stored("GuiOptions").toInt(), 5);
}

TEST_F(RegionfitDialogTest, WrongMapPathAsksAgainAndStillSaves) {
    RegionfitSettings settings;
    settings.icfFileName = Config();
    settings.mapFileName = Work("typo.map");
    CRegionfitApp app(services_);
    // The missing map is reported and no output file is written, but the settings are still saved
    // with the mistyped path.
    EXPECT_TRUE(app.OptimizeOnce(settings));
    ASSERT_EQ(services_.messages.size(), 1u);
    EXPECT_EQ(services_.messages[0], "MAP file " + Work("typo.map") + " \nCould not be found.");
    EXPECT_FALSE(fs::exists(workDir_.File("Regionfit.txt")));
    EXPECT_EQ(Stored("mapFileName").toString(), Work("typo.map"));
}

// Runs the function on the modal dialog once it is showing.
void WhenModal(std::function<void(CRegionfitDlg*)> action) {
    // A zero-delay timer fires once the event loop runs. If no dialog is modal yet, it schedules
    // itself again until one is; qobject_cast also gives null for any other modal widget.
    QTimer::singleShot(0, [action]() {
        auto* dialog = qobject_cast<CRegionfitDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            WhenModal(action);
            return;
        }
        action(dialog);
    });
}

TEST_F(RegionfitDialogTest, ProgramFlowShowsTheDialogAgainUntilTheFilesAreFound) {
    const QString config = Config();
    const QString typo = Work("typo.map");
    QString mapShownAgain;
    WhenModal([&](CRegionfitDlg* dialog) {
        dialog->IcfEdit()->setText(config);
        dialog->MapEdit()->setText(typo);
        Click(dialog->DiagnosticsCheck());
        // After the message the dialog comes back with the paths as typed.
        WhenModal([&](CRegionfitDlg* again) {
            mapShownAgain = again->MapEdit()->text();
            again->MapEdit()->clear();
            QTest::mouseClick(again->OptimizeButton(), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->OptimizeButton(), Qt::LeftButton);
    });
    CRegionfitApp app(services_);
    // The first pass's missing map costs one message and a second showing of the dialog; Run
    // returns 0 after the second pass succeeds.
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(mapShownAgain, typo);
    ASSERT_EQ(services_.messages.size(), 2u);
    EXPECT_EQ(services_.messages[0], "MAP file " + typo + " \nCould not be found.");
    EXPECT_EQ(services_.messages[1], Work("Regionfit.txt") + " \nhas been created.");
    // Diagnostics were switched off: only the output file is left.
    EXPECT_FALSE(fs::exists(workDir_.File("RegionfitDiag.txt")));
    // Unchecking diagnostics took the options from 1 to 0, and clearing the map field stored an
    // empty name.
    EXPECT_EQ(Stored("GuiOptions").toInt(), 0);
    EXPECT_EQ(Stored("mapFileName").toString(), "");
}

TEST_F(RegionfitDialogTest, CancelEndsWithoutSaving) {
    Store("keep.icf", "", 1);
    WhenModal([](CRegionfitDlg* dialog) {
        dialog->IcfEdit()->setText(QStringLiteral("other.icf"));
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    CRegionfitApp app(services_);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(services_.messages.empty());
    // Cancel leaves the stored name at keep.icf although the field was changed.
    EXPECT_EQ(Stored("icfFileName").toString(), "keep.icf");
}

// With KVO_SCREENSHOT_DIR set, writes the dialog as regionfit.png there.
TEST_F(RegionfitDialogTest, Screenshot) {
    const QByteArray folder = qgetenv("KVO_SCREENSHOT_DIR");
    // Without the variable the test is skipped, so normal runs write no picture.
    if (folder.isEmpty())
        GTEST_SKIP() << "set KVO_SCREENSHOT_DIR to write the picture";
    RegionfitSettings settings;
    settings.icfFileName = QStringLiteral("/home/dev/board/app.icf");
    settings.mapFileName = QStringLiteral("/home/dev/board/Debug/app.map");
    settings.guiOptions = 1;
    CRegionfitDlg dialog(settings, services_);
    dialog.show();
    EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(folder) + "/regionfit.png", "PNG"));
}

}  // namespace
}  // namespace regionfit
