#pragma once
// The program icon: nested regions, drawn rather than shipped as a file.

#include <QIcon>

namespace regionfit {

QIcon RegionfitIcon();

}  // namespace regionfit
