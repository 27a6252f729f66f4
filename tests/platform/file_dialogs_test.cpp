/*
 * Checks the pure helpers behind file dialogs, plus the test doubles that other tests drive.
 * ParseFileFilter splits a '|'-separated filter into entries of a description and ';'-separated
 * patterns. ApplyDefaultExtension adds an extension only to a file name that has none. The
 * scripted dialogs and recording clipboard are the doubles checked here.
 */
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/clipboard.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

TEST(ParseFileFilter, ReadsDescriptionPatternPairs) {
    struct Case {
        const char* filter;
        std::vector<FileFilterEntry> expected;
    };
    // An empty description takes the pattern text as its label; a description with no pattern
    // yields no entry, and the empty pairs left by trailing or repeated '|' are skipped.
    const Case cases[] = {
        {"kvo Data Files (*.kvo)|*.kvo", {{"kvo Data Files (*.kvo)", {"*.kvo"}}}},
        {"Link Config File|*.icf||", {{"Link Config File", {"*.icf"}}}},
        {"Text|*.txt;*.log|All|*", {{"Text", {"*.txt", "*.log"}}, {"All", {"*"}}}},
        {"|*.map", {{"*.map", {"*.map"}}}},
        {"No pattern", {}},
        {"No pattern|", {}},
        {"", {}},
        {"||||", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(ParseFileFilter(c.filter), c.expected);
    }
}

TEST(ApplyDefaultExtension, AddsOnlyWhenTheNameHasNone) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // Only the last path component counts: a dot in a folder name does not block the extension, a
    // leading-dot name still gets one, a leading dot in the extension is not doubled, and a path
    // ending in '/' or an empty path stays as is.
    const Case cases[] = {
        {"/data/events", "txt", "/data/events.txt"},
        {"/data/events.log", "txt", "/data/events.log"},
        {"/data.d/events", "txt", "/data.d/events.txt"},
        {"/data/.hidden", "txt", "/data/.hidden.txt"},
        {"events", ".kvo", "events.kvo"},
        {"events", "", "events"},
        {"/data/", "txt", "/data/"},
        {"", "txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ApplyDefaultExtension(c.path, c.extension), c.expected);
    }
}

TEST(ScriptedFileDialogs, AnswersInOrderThenCancels) {
    ScriptedFileDialogs dialogs;
    // OpenFile and SaveFile both take answers from the front of the list; once it runs out every
    // call returns nullopt, and every call is still logged in asked with its kind and request.
    dialogs.answers = {std::string("/tmp/a.kvo"), std::nullopt};
    FileDialogRequest request;
    request.filter = "kvo Data Files (*.kvo)|*.kvo";
    EXPECT_EQ(dialogs.OpenFile(request), std::optional<std::string>("/tmp/a.kvo"));
    EXPECT_EQ(dialogs.SaveFile(request), std::nullopt);
    EXPECT_EQ(dialogs.OpenFile(request), std::nullopt);
    ASSERT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(dialogs.asked[1].kind, ScriptedFileDialogs::Kind::kSave);
    EXPECT_EQ(dialogs.asked[2].request.filter, request.filter);
}

TEST(RecordingClipboard, KeepsTextsAndCanFail) {
    RecordingClipboard clipboard;
    EXPECT_EQ(clipboard.Text(), "");
    EXPECT_TRUE(clipboard.SetText("line 1\r\n"));
    // While failing is set, SetText returns false and records nothing, so Text keeps the last
    // stored value and texts holds one entry.
    clipboard.failing = true;
    EXPECT_FALSE(clipboard.SetText("lost"));
    EXPECT_EQ(clipboard.Text(), "line 1\r\n");
    EXPECT_EQ(clipboard.texts.size(), 1u);
}

}  // namespace
}  // namespace kvo
