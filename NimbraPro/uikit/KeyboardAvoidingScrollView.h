#pragma once

#include "NimbraPro/platform/LayerBacked.h"

#include <QMarginsF>
#include <QPointer>
#include <QScrollArea>

namespace NimbraPro {

struct Notification;

// A scroll view whose bottom content inset grows while the on-screen keyboard is up, so that
// its content can scroll clear of it (`extraKeyboardPadding` above the keyboard). It reacts to
// the keyboard notifications for as long as it exists, also while off screen.
//
// The content inset is extra scrollable space around the content: set the content with
// setWidget() of this class, which places it inside the insets.
class KeyboardAvoidingScrollView : public LayerBacked<QScrollArea>
{
    Q_OBJECT
public:
    explicit KeyboardAvoidingScrollView(QWidget *parent = nullptr);
    ~KeyboardAvoidingScrollView() override;

    double extraKeyboardPadding() const { return m_extraKeyboardPadding; }
    void setExtraKeyboardPadding(double padding) { m_extraKeyboardPadding = padding; }

    // Space around the content; a negative bottom (a keyboard wholly below the view) adds none.
    QMarginsF contentInset() const { return m_contentInset; }
    void setContentInset(const QMarginsF &inset);
    QMarginsF verticalScrollIndicatorInsets() const { return m_scrollIndicatorInsets; }

    void setWidget(QWidget *content);
    QWidget *widget() const { return m_content; }

    // The keyboard will-show handler: keeps the content's lowest point clear of the keyboard.
    void adjustForKeyboard(const Notification &notification);
    void keyboardWillShowWithNotification(const Notification &notification) { adjustForKeyboard(notification); }
    void keyboardWillHideWithNotification(const Notification &notification);

private:
    void applyInset();

    double m_extraKeyboardPadding = 8;
    QMarginsF m_contentInset;
    QMarginsF m_scrollIndicatorInsets;
    QWidget *m_holder;
    QPointer<QWidget> m_content;
};

} // namespace NimbraPro
