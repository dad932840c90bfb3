#pragma once

#include "NimbraPro/platform/TableView.h"

#include <QMarginsF>
#include <QRectF>

namespace NimbraPro {

struct Notification;

// The bottom content inset that keeps a table's last rows 8 points clear of a keyboard whose
// frame is given in the table's own coordinates. Not clamped: a keyboard far below the table
// gives a negative value.
double keyboardOverlap(const QRectF &tableBounds, const QRectF &keyboardFrameInTable);

// A table view that lets its last rows scroll above the on-screen keyboard: while the
// keyboard is up its bottom content inset (and scroll-indicator inset) is the overlap; a
// negative overlap leaves no bottom content inset.
class KeyboardAvoidingTableView : public TableView
{
    Q_OBJECT
public:
    static constexpr double keyboardPadding = 8;

    explicit KeyboardAvoidingTableView(QWidget *parent = nullptr);
    ~KeyboardAvoidingTableView() override;

    QMarginsF verticalScrollIndicatorInsets() const { return m_scrollIndicatorInsets; }

    void keyboardWillShowWithNotification(const Notification &notification);
    void keyboardWillHideWithNotification(const Notification &notification);

private:
    QMarginsF m_scrollIndicatorInsets;
};

} // namespace NimbraPro
