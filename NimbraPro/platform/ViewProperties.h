#pragma once

#include <QString>

class QWidget;

namespace NimbraPro {

// View properties the phone platform keeps on every view, usable on any QWidget.

// An integer that identifies a view in its tree; 0 when never set.
int viewTag(const QWidget *view);
void setViewTag(QWidget *view, int tag);

// The identifier UI tests look views up by; empty when never set.
QString accessibilityIdentifier(const QWidget *view);
void setAccessibilityIdentifier(QWidget *view, const QString &identifier);
// The first widget of the tree under `root` (root included, depth first) with that identifier.
QWidget *findViewByAccessibilityIdentifier(QWidget *root, const QString &identifier);

// A view that does not take user interaction lets mouse and touch input pass through it
// and its subviews to whatever lies behind.
bool isUserInteractionEnabled(const QWidget *view);
void setUserInteractionEnabled(QWidget *view, bool enabled);

// Opacity of the view and its subviews, 0 to 1 (1 unless set).
double viewAlpha(const QWidget *view);
void setViewAlpha(QWidget *view, double alpha);

} // namespace NimbraPro
