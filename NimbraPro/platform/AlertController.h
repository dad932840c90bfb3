#pragma once

#include "AlertAction.h"
#include "AttributedText.h"
#include "ViewController.h"

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace NimbraPro {

// A dialog with a title, a message and buttons, presented over the current context of the
// controller that shows it. Tapping a button dismisses the alert (animated); the button's
// handler runs once the alert is gone. Only the first tap counts.
//
// The plain title stays readable through title() when an attributed title is shown, so code
// can recognise an open alert by it.
//
// In the action-sheet style the buttons are stacked in a card at the bottom of the screen, the
// cancel action in a card of its own below it. On a tablet the sheet is anchored to its source
// view (a popover) and shows no cancel button. A tap outside a sheet counts as its cancel action
// (when it has one).
//
// Keys: Escape taps the cancel action, Return the preferred action (see below). An alert with
// a single button takes both keys as that button.
class AlertController : public ViewController
{
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };

    explicit AlertController(const QString &title = {}, const QString &message = {}, QWidget *parent = nullptr);
    AlertController(const QString &title, const QString &message, Style preferredStyle, QWidget *parent = nullptr);
    ~AlertController() override;

    Style preferredStyle() const { return m_style; }
    // The view a sheet points at on a tablet, and the rectangle in it (its bounds when empty).
    void setSourceView(QWidget *view, const QRect &sourceRect = QRect());
    QWidget *sourceView() const { return m_sourceView; }
    // Where the sheet's card sits when shown as a popover; the card's rectangle in this
    // controller's coordinates.
    bool isPopover() const;

    QString message() const { return m_message; }
    void setMessage(const QString &message);

    std::optional<AttributedText> attributedTitle() const { return m_attributedTitle; }
    void setAttributedTitle(const AttributedText &title);
    std::optional<AttributedText> attributedMessage() const { return m_attributedMessage; }
    void setAttributedMessage(const AttributedText &message);

    // Colour of the button titles.
    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor &color);
    // Background of the dialog box.
    QColor contentBackgroundColor() const;
    void setContentBackgroundColor(const QColor &color);
    // The dialog box.
    QWidget *contentView() const { return m_card; }

    void addAction(const AlertAction &action);
    // The action Escape taps when no action has the cancel style (an alert whose way back is
    // drawn as an ordinary button).
    void setEscapeAction(const QString &title);
    // The action Return taps. Unset, it is the only action, else the only one that is not the
    // cancel action (Escape's); with no such one Return does nothing.
    void setPreferredAction(const QString &title);
    QList<AlertAction> actions() const { return m_actions; }
    QStringList actionTitles() const;
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QPushButton *button(const QString &title) const;

    // Taps the first enabled action with `title`, as the user would. False when the alert is
    // not presented, is already closing, or has no such action.
    bool triggerAction(const QString &title);

    // The alert presented last that is still shown, if any.
    static AlertController *topmost();
    // The top-most alert in the presentation chain that starts at `root`.
    static AlertController *find(ViewController *root);

protected:
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void build();
    void placePopover();
    void tap(int index);
    int enabledActionIndex(const QString &title) const;
    int escapeIndex() const;
    int returnIndex() const;
    void updateReturnButton();
    void updateTexts();
    void rebuildButtons();
    void styleButton(QPushButton *button, const AlertAction &action) const;

    QString m_message;
    std::optional<AttributedText> m_attributedTitle;
    std::optional<AttributedText> m_attributedMessage;
    QColor m_tintColor;
    QList<AlertAction> m_actions;
    QList<QPushButton *> m_buttons;
    QString m_escapeTitle;
    QString m_preferredTitle;
    bool m_tapped = false;
    Style m_style = Style::Alert;
    QPointer<QWidget> m_sourceView;
    QRect m_sourceRect;
    QWidget *m_card;
    QWidget *m_cancelCard = nullptr;
    QLabel *m_titleLabel;
    QLabel *m_messageLabel;
    QWidget *m_buttonBox;
};

} // namespace NimbraPro
