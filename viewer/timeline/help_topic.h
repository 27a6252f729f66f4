#pragma once
// What the help window shows and how it is laid out: the topics of the
// analysis windows, their titles, the built-in documents that stand in for a
// topic that cannot be shown, the window size and the printed page.

#include <cstdint>
#include <string>

namespace kvo {

// Topic numbers of the analysis windows.
inline constexpr int kGraphicalAnalysisHelpTopic = 142;
inline constexpr int kEventBufferHelpTopic = 163;
inline constexpr int kMemoryMapHelpTopic = 179;
inline constexpr int kNoHelpTopic = 0;

inline constexpr char kGraphicalAnalysisHelpTitle[] = "Tracelens Graphical Analysis Tool Help";
inline constexpr char kEventBufferHelpTitle[] = "Tracelens Event Buffer Tool Help";
inline constexpr char kMemoryMapHelpTitle[] = "Tracelens Memory Map Tool Help";
inline constexpr char kDefaultHelpTitle[] = "Help";

// Menu commands of the help window.
enum HelpCommand : int {
    kHelpExitCommand = 1,
    kHelpPrintCommand = 32902,
    kHelpOnTopCommand = 32903,
    kHelpNotOnTopCommand = 32904,
    kHelpCopyAllCommand = 57634,
};

inline constexpr char kHelpPrintDocumentName[] = "(Help Topic)";

// The resource path of a topic's document (":/help/<topic>.html"); empty
// for topic 0.
std::string HelpTopicResource(int topic);

// The window title a topic is shown with: the versioned form "%s   (v%s)"
// for the event buffer topic, the plain title for the others, "Help" for
// any other number.
std::string HelpTopicTitle(int topic);

// Stand-in documents (HTML) for a topic that did not load and for a dialog
// made without a topic.
std::string HelpLoadFailedDocument();
std::string HelpNoTopicDocument();

// The window size: a view 1140 pixels wide at (2, 2), two thirds of the
// full-screen height high but at most that height less 120; the dialog
// 14 pixels wider and 60 pixels higher than the view.
struct HelpDialogGeometry {
    int viewX = 2;
    int viewY = 2;
    int viewWidth = 1140;
    int viewHeight = 0;
    int dialogWidth = 0;
    int dialogHeight = 0;
};
HelpDialogGeometry HelpDialogSize(int fullScreenHeight);

// A printed page: its size in whole inches as twips, and the text area one
// inch in from every edge, in the printer's pixels. Not valid when the page
// leaves no text area (or the resolution is unknown): nothing is printed.
struct HelpPrintLayout {
    bool valid = false;
    int64_t pageWidthTwips = 0;
    int64_t pageHeightTwips = 0;
    int textLeft = 0;
    int textTop = 0;
    int textWidth = 0;
    int textHeight = 0;
};
HelpPrintLayout ComputeHelpPrintLayout(int widthPixels, int heightPixels, int dpiX, int dpiY);

}  // namespace kvo
