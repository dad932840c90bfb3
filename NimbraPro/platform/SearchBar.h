#pragma once

#include "LayerBacked.h"

#include <QColor>
#include <QWidget>

class QAction;

namespace NimbraPro {

class TextField;

// A search field in a bar: a magnifier at the start, the text, a clear button at the end.
// The bar paints its layer (border, corners, background); the screen styles it.
class SearchBar : public LayerBacked<QWidget>
{
    Q_OBJECT
public:
    explicit SearchBar(QWidget *parent = nullptr);

    TextField *searchTextField() const { return m_textField; }
    QString text() const;
    void setText(const QString &text);

    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    // The clear button's name for assistive technology, in the language the screen shows.
    void setClearButtonName(const QString &name);

    // The bar's background, shared by its text field.
    QColor barTintColor() const { return m_barTint; }
    void setBarTintColor(const QColor &color);
    // The colour of the magnifier.
    QColor searchIconColor() const { return m_iconColor; }
    void setSearchIconColor(const QColor &color);
    // The action that draws the magnifier.
    QAction *searchIconAction() const { return m_searchIcon; }

signals:
    // Every change of the text, the user's and the screen's.
    void textDidChange(const QString &text);
    // Return pressed in the field.
    void searchButtonClicked();

private:
    TextField *m_textField;
    QAction *m_searchIcon;
    QColor m_barTint;
    QColor m_iconColor;
};

// The magnifier drawn at the render scale in `colour`, 20 points square.
QIcon magnifierIcon(const QColor &colour);

} // namespace NimbraPro
