#pragma once
// The CPU Usage and Stack Usage displays of the graph pane: for one row, the
// share of the capture a line ran (CPU) or its stack high-water mark against
// its stack size (Stack), as a text and a bar; the axis in the header band;
// and the value under the pointer for the header text. Pure painters onto a
// Canvas: the pane passes the row or header rectangle in content
// coordinates (left = 0).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/capture/line_model.h"
#include "viewer/platform/canvas.h"

namespace kvo {

// --- CPU Usage (mode 2) ---

inline constexpr int32_t kCpuTextRight = 63;
inline constexpr int32_t kCpuBarLeft = 70;
inline constexpr int32_t kCpuBarSpare = 110;  // row width not used by 100 %
inline constexpr double kMinBarLength = 1.1;  // a bar never vanishes

inline constexpr Color kTaskBarColor{0, 0, 230};
inline constexpr Color kLsrBarColor{0, 128, 0};
inline constexpr Color kIdleTaskBarColor{148, 148, 255};
inline constexpr Color kIsrBarColor{255, 0, 0};

// The bar colour of a line kind; none for the stack line.
std::optional<Color> CpuBarColor(int32_t lineKind);
// The share of the capture a row shows, in percent; none for a line that
// gets no CPU row (the stack line).
std::optional<double> CpuRowShare(const EVENT_LIST_TYPE& line);

// One row: the share as "%3.2f%%" and its bar. A null line draws nothing.
void PaintCpuRow(Canvas& canvas, const EVENT_LIST_TYPE* line, const Rect& row);
// The 0 .. 100 % labels along the header's bottom edge.
void PaintCpuAxis(Canvas& canvas, const Rect& header);
// The percentage at x, kept within 0.00001 .. 100.
double CpuValueAtX(const Rect& header, int32_t x);
std::string CpuHeaderText(double percent);

// --- Stack Usage (mode 3) ---

inline constexpr int32_t kStackMarkerLeft = 110;
inline constexpr int32_t kStackBarLeft = 125;
inline constexpr int32_t kStackBarSpare = 125;
inline constexpr int32_t kStackFullScale = 115;  // percent that fills the row
inline constexpr double kStackPercentCap = 110.0;
// Beyond this distance from the top the saved stack pointer is not drawn.
inline constexpr uint32_t kMaxStackPointerDepth = 25000;

struct StackBarColors {
    Color bar;
    Color above80;
    Color above100;
};
inline constexpr StackBarColors kReliableStackColors{{0, 0, 230}, {255, 128, 0}, {255, 0, 0}};
inline constexpr StackBarColors kQuestionableStackColors{{148, 208, 235},
                                                         {255, 170, 148},
                                                         {255, 103, 118}};

// One stack as the display shows it.
struct StackFigures {
    uint32_t used = 0;
    uint32_t size = 0;
    bool reliable = false;  // the high-water mark was verified by a scan
};

// A task's stack, with what its row draws besides the bar.
struct TaskStackFigures {
    StackFigures stack;
    bool sharedStack = false;  // runs on a stack taken from the stack pool
    // Task record words 44 and 76: the stack pointer the task saved at its
    // last switch and its stack top. Their distance is how deep the stack
    // was at the moment of the capture; the row marks it with a white line.
    uint32_t savedStackPointer = 0;
    uint32_t stackTop = 0;
};

// The figures a Stack Usage row draws; `task` is set for task lines.
struct StackRowFigures {
    StackFigures stack;
    std::optional<TaskStackFigures> task;
};

// Used as a percentage of the size; 0 when the size is unknown. Not capped:
// the bar stops at kStackPercentCap, the figure does not.
double StackUsePercent(const StackFigures& figures);

// Where the Stack Usage rows get their figures (the session implements it
// over the handle table, the TCB view and the stack scanner).
class StackFigureSource {
  public:
    virtual ~StackFigureSource() = default;
    // None when the handle is not a task of the handle table.
    virtual std::optional<TaskStackFigures> TaskFigures(uint32_t handle) = 0;
    // None when there is no scan result (or the kernel keeps no LSR stacks).
    virtual std::optional<StackFigures> LsrFigures(uint32_t handle) = 0;
    virtual StackFigures SystemStackFigures() = 0;
};

// The Stack Usage painter; keeps the scale between the rows of one paint.
class StackUsagePainter {
  public:
    bool stackInBytes() const { return stackInBytes_; }
    void SetStackInBytes(bool inBytes) { stackInBytes_ = inBytes; }
    int32_t largestUsed() const { return largestUsed_; }
    int32_t largestSize() const { return largestSize_; }
    int32_t scaleMaximum() const { return scaleMaximum_; }

    // Before the rows of each paint: in bytes mode, the scale rounded to the
    // nearest hundred above the largest task stack used.
    void ComputeScale(const std::vector<EVENT_LIST_TYPE>& lines, StackFigureSource& source);
    // One row; a null line, or a task not in the handle table, draws nothing.
    void PaintRow(Canvas& canvas,
                  const EVENT_LIST_TYPE* line,
                  const Rect& row,
                  StackFigureSource& source) const;
    void PaintAxis(Canvas& canvas, const Rect& header) const;
    // What the row of a line shows; none when the row stays empty (a task
    // not in the handle table, an LSR without a measured stack, an ISR).
    static std::optional<StackRowFigures> RowFigures(const EVENT_LIST_TYPE& line,
                                                     StackFigureSource& source);
    // Bytes or percent at x, at least 0.00001.
    double ValueAtX(const Rect& header, int32_t x) const;
    std::string HeaderText(double value) const;

    // The text of a row: "%6i/%i", or "%5iK/%iK" when either exceeds 99999.
    static std::string FiguresText(uint32_t used, uint32_t size);
    // Pixels that stand for 100 % in a row of this width.
    static int32_t FullWidth(const Rect& row);

  private:
    bool stackInBytes_ = false;
    int32_t largestUsed_ = 100;
    int32_t largestSize_ = 100;
    int32_t scaleMaximum_ = 100;
};

// A bar of the stack and resource displays, `length` pixels from x = 125,
// recoloured beyond 80 % and 100 % of the row's full width when the
// percentage `percent` passes them.
void PaintStackBar(Canvas& canvas,
                   const Rect& row,
                   double percent,
                   double length,
                   const StackBarColors& colors);

}  // namespace kvo
