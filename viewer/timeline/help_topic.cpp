/*
 * Builds what the help window shows: a topic's resource path and title, HTML error pages sharing
 * one template, the dialog size from the screen height, and the printed page's text area in whole
 * inches. Each function computes only from its arguments and keeps no state.
 */
#include "viewer/timeline/help_topic.h"

#include <algorithm>

#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

constexpr int64_t kTwipsPerInch = 1440;

std::string InternalErrorDocument(const char* reason) {
    return StrFormat(
        "<html><body style=\"font-family: Arial; font-size: 10pt;\">"
        "<p style=\"color: #ff0000; font-weight: bold; font-size: 18pt;\">"
        "HelpDialog Internal Error</p>"
        "<p>%s</p></body></html>",
        reason);
}

}  // namespace

std::string HelpTopicResource(int topic) {
    if (topic == kNoHelpTopic)
        return {};
    // Any nonzero number is formatted, known or not; topic 142 gives ":/help/142.html".
    return StrFormat(":/help/%d.html", topic);
}

std::string HelpTopicTitle(int topic) {
    switch (topic) {
        case kGraphicalAnalysisHelpTopic:
            return kGraphicalAnalysisHelpTitle;
        case kEventBufferHelpTopic: {
            // %3.3d pads the last part to three digits, so 35 prints as 035.
            const std::string version = StrFormat("%1.1d.%1.1d.%1.1d.%3.3d", 5, 2, 0, 35);
            return StrFormat("%s   (v%s)", kEventBufferHelpTitle, version.c_str());
        }
        case kMemoryMapHelpTopic:
            return kMemoryMapHelpTitle;
        default:
            return kDefaultHelpTitle;
    }
}

std::string HelpLoadFailedDocument() {
    return InternalErrorDocument("Failed to load RTF from resources, check your code!");
}

std::string HelpNoTopicDocument() {
    return InternalErrorDocument(
        "no RTF ID set in constructor AND no RTF File Loaded, check your code!");
}

HelpDialogGeometry HelpDialogSize(int fullScreenHeight) {
    HelpDialogGeometry g;
    const int height = std::max(0, fullScreenHeight);
    // Screen height 900 gives min(600, 780) = 600 and a 1154 x 660 dialog; height 150 gives
    // min(100, 30) = 30. Negative heights count as 0.
    g.viewHeight = std::max(0, std::min(height * 2 / 3, height - 120));
    g.dialogWidth = g.viewWidth + 14;
    g.dialogHeight = g.viewHeight + 60;
    return g;
}

HelpPrintLayout ComputeHelpPrintLayout(int widthPixels, int heightPixels, int dpiX, int dpiY) {
    HelpPrintLayout layout;
    if (dpiX <= 0 || dpiY <= 0 || widthPixels <= 0 || heightPixels <= 0)
        return layout;
    // Integer division drops partial inches: 5100 pixels at 600 dpi is 8 inches, or 11520 twips.
    const int64_t inchesWide = widthPixels / dpiX;
    const int64_t inchesHigh = heightPixels / dpiY;
    // The page size is filled in even when the layout returns not valid.
    layout.pageWidthTwips = inchesWide * kTwipsPerInch;
    layout.pageHeightTwips = inchesHigh * kTwipsPerInch;
    // One inch of margin on every side.
    if (inchesWide <= 2 || inchesHigh <= 2)
        return layout;
    // A one-inch margin is dpi pixels; an 8-inch width at 600 dpi leaves 6 * 600 = 3600 pixels of
    // text.
    layout.textLeft = dpiX;
    layout.textTop = dpiY;
    layout.textWidth = static_cast<int>((inchesWide - 2) * dpiX);
    layout.textHeight = static_cast<int>((inchesHigh - 2) * dpiY);
    layout.valid = true;
    return layout;
}

}  // namespace kvo
