/*
 * Builds a row holding one text field with a drawn magnifier in front and the field's built-in
 * clear button behind, and passes the field's signals on as its own. Text and placeholder live in
 * the field; the bar itself keeps only the two colours and the magnifier's action. Both pictures
 * get accessible names through the buttons that show their actions.
 */
#include "SearchBar.h"

#include "Appearance.h"
#include "DeviceProfile.h"
#include "TextField.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QPainter>

namespace NimbraPro {

QIcon magnifierIcon(const QColor &colour)
{
    const double scale = DeviceProfile::current().renderScale;
    // At a render scale of 2 the pixmap is 40 pixels square, and the ratio set next lets the
    // drawing below keep to 20-point coordinates.
    QPixmap pixmap(int(20 * scale), int(20 * scale));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
    painter.drawLine(QPointF(12.6, 12.6), QPointF(16.5, 16.5));
    painter.end();
    return QIcon(pixmap);
}

namespace {

// Names the buttons that show `action`'s picture in a field, without giving them a title to draw.
void nameButtonsOf(QAction *action, const QString &name)
{
    // A lookup of the clear action by name gives null when the field has none.
    if (!action)
        return;
    for (QObject *shown : action->associatedObjects()) {
        if (auto *button = qobject_cast<QAbstractButton *>(shown))
            button->setAccessibleName(name);
    }
}

} // namespace

SearchBar::SearchBar(QWidget *parent)
    : LayerBacked<QWidget>(parent)
    , m_textField(new TextField(this))
    , m_iconColor(0x8E, 0x8E, 0x93)
{
    Appearance::apply(this, Appearance::ViewClass::SearchBar);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    m_textField->setObjectName(QStringLiteral("searchTextField"));
    // This makes the clear action that the lookup by name below finds, so it has to come first.
    m_textField->setClearButtonEnabled(true);
    m_textField->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    m_searchIcon = m_textField->addAction(magnifierIcon(m_iconColor), QLineEdit::LeadingPosition);
    m_searchIcon->setObjectName(QStringLiteral("searchIcon"));
    // The field's two pictures are buttons to assistive technology: they read as words. The
    // clear button's is a fixed text the host may translate, as the kit's other fixed texts.
    nameButtonsOf(m_textField->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")),
        QCoreApplication::translate("Nimbra", "Clear"));
    row->addWidget(m_textField);
    connect(m_textField, &QLineEdit::textChanged, this, &SearchBar::textDidChange);
    connect(m_textField, &QLineEdit::returnPressed, this, &SearchBar::searchButtonClicked);
}

QString SearchBar::text() const
{
    return m_textField->text();
}

void SearchBar::setText(const QString &text)
{
    m_textField->setText(text);
}

QString SearchBar::placeholder() const
{
    return m_textField->placeholderText();
}

void SearchBar::setPlaceholder(const QString &placeholder)
{
    m_textField->setPlaceholderText(placeholder);
    // The magnifier has no text of its own, so it is read out as the placeholder and must follow
    // each change of it.
    nameButtonsOf(m_searchIcon, placeholder);
}

void SearchBar::setClearButtonName(const QString &name)
{
    nameButtonsOf(m_textField->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")), name);
}

void SearchBar::setBarTintColor(const QColor &color)
{
    m_barTint = color;
    setBackgroundColor(color);
    // The palette is a copy: it has to be set back on the field for the new base colour to show.
    QPalette colours = m_textField->palette();
    colours.setColor(QPalette::Base, color);
    m_textField->setPalette(colours);
}

void SearchBar::setSearchIconColor(const QColor &color)
{
    m_iconColor = color;
    // The icon is a finished picture in one colour, so a new colour means drawing it again; the
    // action stays the same.
    m_searchIcon->setIcon(magnifierIcon(color));
}

} // namespace NimbraPro
