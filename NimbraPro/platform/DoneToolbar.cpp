/*
 * Builds a fixed-height bar in which a stretch pushes one flat button to the end of the row, and
 * passes the button's click on as doneTapped().
 */
#include "DoneToolbar.h"

#include <QBoxLayout>
#include <QPushButton>

namespace NimbraPro {

DoneToolbar::DoneToolbar(QWidget *parent, const QString &title)
    : QWidget(parent)
    , m_done(new QPushButton(title, this))
{
    setObjectName(QStringLiteral("doneToolbar"));
    setFixedHeight(Height);
    // Without this the widget would not fill its background with the Window colour set below.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
    setPalette(colours);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setFlat(true);
    m_done->setFocusPolicy(Qt::NoFocus); // the field keeps editing until Done has run
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: rgb(0, 122, 255); font-weight: bold; padding: 0 16px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(m_done);
    connect(m_done, &QPushButton::clicked, this, &DoneToolbar::doneTapped);
}

} // namespace NimbraPro
