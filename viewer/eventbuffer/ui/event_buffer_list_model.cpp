/*
 * Serves the log's lines to Qt views as a flat list; each row's text or colour is read from the
 * log only when a view asks for that row.
 */
#include "viewer/eventbuffer/ui/event_buffer_list_model.h"

#include <QColor>
#include <QString>

namespace kvo {

int EventBufferListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : log_.Count();
}

QVariant EventBufferListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= log_.Count())
        return {};
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(log_.lines().Text(index.row()));
    }
    if (role == Qt::ForegroundRole || role == kColourRole) {
        // Both colour roles pass the model's colour flag to the log, which picks the colour for
        // the line.
        const Color c = log_.lines().Line(index.row(), colour_).colour;
        return QColor(c.r, c.g, c.b);
    }
    return {};
}

void EventBufferListModel::Reset() {
    beginResetModel();
    endResetModel();
}

}  // namespace kvo
