/*
 * Checks the text-fitting helpers against RecordingCanvas widths. LeadingFieldsThatFit keeps only
 * whole leading fields of a status line. WrapWords breaks text at spaces into lines that fit a
 * width. TextFits compares a text's width with a limit.
 */
#include "viewer/platform/text_fit.h"

#include <gtest/gtest.h>

#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// RecordingCanvas: every character of a 12-pixel font is 6 pixels wide.
class TextFitTest : public ::testing::Test {
  protected:
    void SetUp() override { canvas.SetFont(Font{"Courier", 12, kFontWeightNormal}); }
    RecordingCanvas canvas;
};

TEST_F(TextFitTest, LeadingFieldsDropWholeFieldsFromTheEnd) {
    const std::string text =
        " Stack Usage  45.0%      s=shared stack    dim bars indicate HWMs      ";
    // The text has 65 characters up to its last non-space, so 6*65 pixels shows all fields and one
    // pixel less drops the last; fields are split by runs of spaces, a single space stays inside a
    // field, and trailing spaces are not counted.
    const struct {
        int32_t width;
        std::string shown;
    } cases[] = {
        {1000, " Stack Usage  45.0%      s=shared stack    dim bars indicate HWMs"},
        {6 * 65, " Stack Usage  45.0%      s=shared stack    dim bars indicate HWMs"},
        {6 * 65 - 1, " Stack Usage  45.0%      s=shared stack"},
        {6 * 19, " Stack Usage  45.0%"},
        {6 * 19 - 1, ""},
        {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingFieldsThatFit(canvas, text, c.width), c.shown) << c.width;
    EXPECT_EQ(LeadingFieldsThatFit(canvas, "     ", 100), "");
}

TEST_F(TextFitTest, WrapWordsKeepsEveryWordWhole) {
    const std::string text = "No Events to Display. Make sure KVO_CFG_EVB is 1";
    EXPECT_EQ(WrapWords(canvas, text, 1000), std::vector<std::string>{text});
    // At 21 characters a line, "No Events to Display." is exactly 21 and fills the first line; at
    // 10, "KVO_CFG_EVB" is 11 characters, so wrapping stops before it.
    EXPECT_EQ(WrapWords(canvas, text, 6 * 21),
              (std::vector<std::string>{"No Events to Display.", "Make sure KVO_CFG_EVB", "is 1"}));
    // A word wider than a line ends the text before it.
    EXPECT_EQ(WrapWords(canvas, text, 6 * 10),
              (std::vector<std::string>{"No Events", "to", "Display.", "Make sure"}));
    EXPECT_TRUE(WrapWords(canvas, "", 100).empty());
    // "abcd" is 4 * 6 = 24 pixels wide, so it fits in 24 but not in 23.
    EXPECT_TRUE(TextFits(canvas, "abcd", 24));
    EXPECT_FALSE(TextFits(canvas, "abcd", 23));
}

}  // namespace
}  // namespace kvo
