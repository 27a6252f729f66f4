#pragma once
// The about box: the program icon, one line of text and OK.

#include <QDialog>

namespace kvo {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr char kText[] = "Graphical Analysis Tool    Version is in the Title Bar";
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The program's icon, drawn in code.
QIcon ProgramIcon();

}  // namespace kvo
