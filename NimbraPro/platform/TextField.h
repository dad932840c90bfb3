#pragma once

#include "LayerBacked.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <optional>

namespace NimbraPro {

// A span of a text in UTF-16 code units, as the phone platform counts its ranges.
struct TextRange
{
    int location = 0;
    int length = 0;

    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The text an edit would give: `text` with `range` replaced by `replacement`; nothing when the
// range does not lie within the text.
std::optional<QString> proposedText(const QString &text, const TextRange &range, const QString &replacement);
// Characters as the user sees them (extended grapheme clusters): "é" written as "e" plus a
// combining accent is one, so is a flag or a family emoji.
int userCharacterCount(const QString &text);
// The range and replacement that turn `before` into `after`. `editStart` is where the edit
// began (the start of the selection, or the caret), which places an insertion among equal
// characters where the user made it.
std::pair<TextRange, QString> editBetween(const QString &before, const QString &after, int editStart);

// A one-line text input, the phone platform's text field over QLineEdit.
//
// Every edit the user makes (typing, deleting, pasting, dropping, input-method commits, the
// context menu) is first offered to the change filter as the range it replaces and its
// replacement; the edit happens only when the filter accepts it. A filter may also refuse and
// write the text itself with setText(). Programmatic setText() is not filtered.
//
// editingChanged() reports accepted user edits only; textChanged() reports every change.
// A field may have an input view (a picker) that shows in place of the keyboard while the
// field is being edited, with an accessory view (a Done bar) above it.
class TextField : public LayerBacked<QLineEdit>
{
    Q_OBJECT
public:
    using ChangeFilter = std::function<bool(TextField &field, const TextRange &range, const QString &replacement)>;

    // The phone's keyboards; the number pads can only type what their keys show.
    enum class KeyboardType { Default, NumberPad, AsciiCapableNumberPad, DecimalPad, PhonePad, EmailAddress };
    Q_ENUM(KeyboardType)

    explicit TextField(QWidget *parent = nullptr);
    ~TextField() override;

    void setChangeFilter(ChangeFilter filter) { m_filter = std::move(filter); }
    bool hasChangeFilter() const { return bool(m_filter); }

    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type);
    // Whether the keyboard of `type` can type `replacement` (deletions always can).
    static bool keyboardCanType(KeyboardType type, const QString &replacement);

    // Blanks (U+0020) are taken out of the text after every user edit, as the phone's
    // restrictWhitespace does; the keyboard judges an edit without its blanks, so a pasted
    // "7400 123 456" reaches a number pad field as its digits.
    bool restrictsWhitespace() const { return m_restrictsWhitespace; }
    void setRestrictsWhitespace(bool restricts) { m_restrictsWhitespace = restricts; }

    // Space before and after the text, in points (the phone field's left and right views).
    int leftPadding() const { return textMargins().left(); }
    void setLeftPadding(int padding);
    int rightPadding() const { return textMargins().right(); }
    void setRightPadding(int padding);

    QColor placeholderColor() const;
    void setPlaceholderColor(const QColor &color);
    QColor textColor() const;
    void setTextColor(const QColor &color);

    // A field whose value is chosen from a list that it opens: read-only (no caret, nothing
    // typed), yet marked as focused as any field is while it has the focus.
    bool isChoiceOnly() const { return m_choiceOnly; }
    void setChoiceOnly(bool choiceOnly);

    // The text in user-perceived characters.
    int characterCount() const { return userCharacterCount(text()); }
    bool isEditing() const { return m_editing; }

    // Makes the edit a user would make by replacing `range` with `replacement` (a paste over a
    // selection, a keystroke at the caret), through the keyboard and the change filter.
    // Returns whether the text changed.
    bool replaceAsUser(const TextRange &range, const QString &replacement);

    // Takes the focus (begins editing) / gives it up (ends editing).
    void becomeFirstResponder();
    void resignFirstResponder();

    // Shown instead of the keyboard while the field is edited, with the accessory view above
    // it, at the bottom of the field's window (not owned until shown; the field keeps them
    // for its lifetime then). The keyboard notifications report their frame.
    QWidget *inputView() const { return m_inputView; }
    void setInputView(QWidget *view);
    QWidget *inputAccessoryView() const { return m_accessoryView; }
    void setInputAccessoryView(QWidget *view);
    // The panel that holds them while it shows; nullptr otherwise.
    QWidget *inputPanel() const;
    // The context menu while it is open.
    QMenu *contextMenu() const;

signals:
    void editingChanged();
    void editingDidBegin();
    void editingDidEnd();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    // Runs Qt's own handling of an edit, then offers the change it made to the filter.
    void filtered(const std::function<void()> &edit);
    // A backspace was handled (whether or not it deleted anything).
    virtual void didDeleteBackward() { }

private:
    bool offer(const QString &before, int beforeCursor, const QString &after, int afterCursor, int editStart);
    void showInputPanel();
    void hideInputPanel();
    void showFocusMark(bool shown);

    ChangeFilter m_filter;
    KeyboardType m_keyboardType = KeyboardType::Default;
    bool m_editing = false;
    bool m_inEdit = false;
    bool m_restrictsWhitespace = false;
    bool m_choiceOnly = false;
    QPointer<QWidget> m_inputView;
    QPointer<QWidget> m_accessoryView;
    class InputPanelHost;
    QPointer<InputPanelHost> m_panel;
    QPointer<QWidget> m_focusMark;
};

// Ready-made change filters.
namespace TextFilters {
// Digits only (ASCII 0-9), the text at most `maxLength` user characters (no limit when 0).
TextField::ChangeFilter digits(int maxLength = 0);
// A decimal number being typed: digits, at most one "." or "," and digits after it; the empty
// text passes. Applied to the whole text the edit would give, pastes included.
TextField::ChangeFilter decimal();
// At most `maxLength` user characters after the edit.
TextField::ChangeFilter maxLength(int maxLength);
} // namespace TextFilters

// A one-character box of a code entry. It reports every backspace after the deletion, also on
// an empty box, so the entry can step back to the previous box.
class CodeField : public TextField
{
    Q_OBJECT
public:
    explicit CodeField(QWidget *parent = nullptr);

    // Presses backspace as the user would.
    void deleteBackward();

signals:
    void codeFieldDidDeleteBackward(CodeField *field);

protected:
    void didDeleteBackward() override;
};

} // namespace NimbraPro
