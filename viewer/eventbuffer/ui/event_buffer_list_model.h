#pragma once
// The listed lines as a Qt list model: one row per line, the text formatted
// only when the view asks for a row it shows.

#include <QAbstractListModel>

#include "viewer/eventbuffer/event_buffer_log.h"

namespace kvo {

class EventBufferListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    // The line's colour as a QColor (Qt::ForegroundRole gives the same).
    static constexpr int kColourRole = Qt::UserRole + 1;

    explicit EventBufferListModel(const EventBufferLog& log, QObject* parent = nullptr)
        : QAbstractListModel(parent), log_(log) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Lines are drawn in their colours; off draws them black.
    void SetColour(bool on) { colour_ = on; }
    bool Colour() const { return colour_; }

    // The log was refilled: the view drops every row and asks again.
    void Reset();

  private:
    const EventBufferLog& log_;
    bool colour_ = true;
};

}  // namespace kvo
