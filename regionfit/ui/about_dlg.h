#pragma once
// The about box: program icon, name and version, OK.

#include <QDialog>

namespace regionfit {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace regionfit
