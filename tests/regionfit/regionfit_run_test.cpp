/*
 * Tests regionfit::Run from start to finish on files in a temporary folder. It compares
 * Regionfit.txt and RegionfitDiag.txt byte for byte with expected files, and checks the result
 * code for missing, unreadable, empty, binary and very large inputs. Golden reads an expected
 * file, puts the configuration path in place of its placeholder and converts it to CR LF, because
 * the result files are written that way. OutputHeader and kNote rebuild the fixed text that
 * surrounds the optimized blocks.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "regionfit/regionfit_run.h"
#include "regionfit_fixture.h"

namespace regionfit {
namespace {

using test::Crlf;
using test::DataPath;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

namespace fs = std::filesystem;

constexpr const char* kOutputHeader =
    "Optimized output of Regionfit from: \n\n   %s \n\nReplace corresponding blocks in your .icf "
    "file with optimized blocks below. \n\n------------------- \n";
constexpr const char* kNote =
    "\n\n------------------- \n\nNote: If the order doesn't look correct, enable diagnostics and "
    "look at \n      RegionfitDiag.txt to see which symbol was not parsed correctly. \n";

std::string Golden(const char* name, const std::string& configPath) {
    std::string text = ReadFile(DataPath(name));
    const std::string placeholder = "@CONFIG@";
    // Only the first placeholder is replaced, so each expected file must hold it exactly once.
    text.replace(text.find(placeholder), placeholder.size(), configPath);
    return Crlf(text);
}

std::string OutputHeader(const std::string& configPath) {
    std::string header = kOutputHeader;
    header.replace(header.find("%s"), 2, configPath);
    return header;
}

class RegionfitRunTest : public ::testing::Test {
  protected:
    std::string Copy(const char* name) {
        const std::string path = dir_.File(name);
        fs::copy_file(DataPath(name), path);
        return path;
    }
    std::string Config(const std::string& text) {
        const std::string path = dir_.File("app.icf");
        WriteFile(path, text);
        return path;
    }
    std::string Output() const { return ReadFile(dir_.File("Regionfit.txt")); }
    std::string Diagnostics() const { return ReadFile(dir_.File("RegionfitDiag.txt")); }
    bool HasDiagnostics() const { return fs::exists(dir_.File("RegionfitDiag.txt")); }

    // The first field turns diagnostics on and the second is the armv8 flag, as in the
    // RunOptions{true, true} calls below.
    RunOptions diagnostics_{true, false};
    RunOptions quiet_{false, false};
    TempDir dir_;
};

TEST_F(RegionfitRunTest, WholeRunMatchesTheExpectedFilesByteForByte) {
    const std::string config = Copy("app.icf");
    const RunOutcome outcome = regionfit::Run(config, Copy("app.map"), RunOptions{true, true});
    EXPECT_EQ(outcome.result, kRunDone);
    EXPECT_EQ(outcome.outputPath, dir_.File("Regionfit.txt"));
    EXPECT_EQ(Output(), Golden("app_Regionfit.txt", config));
    EXPECT_EQ(Diagnostics(), Golden("app_RegionfitDiag.txt", config));
}

TEST_F(RegionfitRunTest, ApostrophesInTheMapChangeNothing) {
    const std::string config = Copy("app.icf");
    EXPECT_EQ(regionfit::Run(config, Copy("app_plain.map"), RunOptions{true, true}).result,
              kRunDone);
    // The plain map gives the same report as app.map, so the apostrophes in app.map have no effect
    // on the result.
    EXPECT_EQ(Diagnostics(), Golden("app_RegionfitDiag.txt", config));
}

TEST_F(RegionfitRunTest, WithoutDiagnosticsOnlyTheOutputFileStays) {
    const std::string config = Copy("app.icf");
    EXPECT_EQ(regionfit::Run(config, Copy("app.map"), quiet_).result, kRunDone);
    EXPECT_EQ(Output(), Golden("app_Regionfit.txt", config));
    EXPECT_FALSE(HasDiagnostics());
}

TEST_F(RegionfitRunTest, MarkerMissing) {
    const std::string config = Config("define block a with fixed order { block b };\n");
    EXPECT_EQ(regionfit::Run(config, "", quiet_).result, kRunNoMarker);
    // With no marker, the output file holds only its header.
    EXPECT_EQ(Output(), Crlf(OutputHeader(config)));
    // The diagnostic file stays after a failed run, even with diagnostics off.
    EXPECT_EQ(Diagnostics().rfind(Crlf("Diagnostic output of Regionfit from: \n\n   " + config +
                                       " \n\nBelow are the symbols"),
                                  0),
              0u);
    const std::string end = "...... ; \r\n";
    EXPECT_EQ(Diagnostics().substr(Diagnostics().size() - end.size()), end);
}

TEST_F(RegionfitRunTest, OrderOnlyInCommentsFindsNothing) {
    // Both words appear only inside comments, so the marker is found but no block statements are
    // found.
    EXPECT_EQ(regionfit::Run(Config("// REGIONFIT\n/* fixed order */\n"), "", quiet_).result,
              kRunNothingFound);
}

TEST_F(RegionfitRunTest, NoFixedOrderStatementGivesTheSummary) {
    const std::string config =
        Config("// REGIONFIT\ndefine block a with alignment = 8, fixed order { };\n");
    EXPECT_EQ(regionfit::Run(config, "", diagnostics_).result, kRunDone);
    // When no fixed-order statement follows the marker, the output shows the expected statement
    // shape, and the diagnostics end with the same lines.
    const std::string lines =
        "\nErrors: Could not find a statement to be optimized matching:"
        "\n   define block bbbbbb with fixed order "
        "\n     { block bbbbbb, block bbbbbb, block bbbbbb, ...... ;\n";
    EXPECT_EQ(Output(), Crlf(OutputHeader(config) + lines +
                             "\nErrors: See RegionfitDiag.txt for details:\n" + kNote));
    const std::string diagnostics = Diagnostics();
    EXPECT_EQ(diagnostics.substr(diagnostics.size() - Crlf(lines).size()), Crlf(lines));
}

TEST_F(RegionfitRunTest, RunErrorsCloseTheOutputFile) {
    const std::string config =
        Config("// REGIONFIT\ndefine block ram_block with fixed order {\n  block nowhere\n};\n");
    EXPECT_EQ(regionfit::Run(config, "", quiet_).result, kRunDone);
    // A block that cannot be sized leaves the statement empty in the output, and the run still
    // writes the error summary and the closing note.
    EXPECT_EQ(Output(), Crlf(OutputHeader(config) +
                             "\ndefine block ram_block with fixed order {\n}; \n"
                             "\nErrors: See RegionfitDiag.txt for details:\n"
                             "\n     Possible error: Cannot find the size of block nowhere " +
                             kNote));
}

TEST_F(RegionfitRunTest, MissingFiles) {
    EXPECT_EQ(regionfit::Run(dir_.File("none.icf"), "", diagnostics_).result, kRunConfigMissing);
    // A missing configuration ends the run before any file is created.
    EXPECT_TRUE(fs::is_empty(dir_.Path()));  // nothing created
    fs::create_directory(dir_.File("folder.icf"));
    // A folder with the configuration's name counts as missing as well.
    EXPECT_EQ(regionfit::Run(dir_.File("folder.icf"), "", diagnostics_).result, kRunConfigMissing);

    const std::string config = Copy("app.icf");
    const RunOutcome outcome = regionfit::Run(config, dir_.File("gone.map"), diagnostics_);
    EXPECT_EQ(outcome.result, kRunMapMissing);
    // Without the map every block is present; the output is still complete.
    EXPECT_NE(Output().find(Crlf(kNote)), std::string::npos);
}

TEST_F(RegionfitRunTest, ResultFileThatCannotBeCreatedIsAFailure) {
    const std::string config = Copy("app.icf");
    // A folder in the result file's place makes creation fail, and no diagnostic file is left
    // behind.
    fs::create_directory(dir_.File("Regionfit.txt"));
    EXPECT_EQ(regionfit::Run(config, "", diagnostics_).result, kRunCannotWrite);
    EXPECT_FALSE(HasDiagnostics());
    fs::remove(dir_.File("Regionfit.txt"));
    // The diagnostic file is opened even with diagnostics off, so a folder in its place also fails
    // the run.
    fs::create_directory(dir_.File("RegionfitDiag.txt"));
    EXPECT_EQ(regionfit::Run(config, "", quiet_).result, kRunCannotWrite);
}

TEST_F(RegionfitRunTest, ConfigurationWithAResultFileNameIsNotOverwritten) {
    const std::string original = ReadFile(DataPath("app.icf"));
    const std::string config = dir_.File("Regionfit.txt");
    WriteFile(config, original);
    EXPECT_EQ(regionfit::Run(config, "", quiet_).result, kRunCannotWrite);
    // The configuration has the result file's name, and the test expects the run to fail rather
    // than replace the configuration.
    EXPECT_EQ(ReadFile(config), original);
}

TEST_F(RegionfitRunTest, EmptyBinaryAndHugeFiles) {
    EXPECT_EQ(regionfit::Run(Config(""), "", quiet_).result, kRunNoMarker);
    // The 23 bytes include NULs ahead of the marker, and the expected kRunNoMarker shows that text
    // after them is not searched.
    EXPECT_EQ(regionfit::Run(Config(std::string("\x7f"
                                                "ELF\0\0// REGIONFIT order",
                                                23)),
                             "", quiet_)
                  .result,
              kRunNoMarker);
    // Only the first 1,999,999 characters are read.
    std::string huge(2100000, 'x');
    // The marker starts at character 2,050,000, past the part that is read.
    huge.replace(2050000, 9, "REGIONFIT");
    EXPECT_EQ(regionfit::Run(Config(huge), "", quiet_).result, kRunNoMarker);
    // A long file full of statements is read to its end.
    std::string many =
        "define exported symbol S = 0x100;\n"
        "define block b with size = S, alignment = S { };\n// REGIONFIT\n";
    for (int i = 0; i < 5000; ++i) {
        // Each statement ends in CR LF and refers to b, whose size comes from the exported symbol
        // S, so all 5000 statements can be optimized.
        many += "define block c" + std::to_string(i) + " with fixed order { block b\n};\r\n";
    }
    EXPECT_EQ(regionfit::Run(Config(many), "", quiet_).result, kRunDone);
    EXPECT_NE(Output().find("c4999"), std::string::npos);
}

TEST_F(RegionfitRunTest, CrLfInputReadsLikeLf) {
    std::string text = ReadFile(DataPath("app.icf"));
    const std::string config = Config(Crlf(text));
    EXPECT_EQ(regionfit::Run(config, Copy("app.map"), RunOptions{true, true}).result, kRunDone);
    // The CR LF configuration gives the same files as the LF sample, apart from its own path in
    // the header.
    EXPECT_EQ(Output(), Golden("app_Regionfit.txt", config));
    EXPECT_EQ(Diagnostics(), Golden("app_RegionfitDiag.txt", config));
}

}  // namespace
}  // namespace regionfit
