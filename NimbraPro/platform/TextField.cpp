/*
 * Edits a line of text so that the user's changes are judged before listeners hear of them. Key
 * presses, input methods, drops and menu entries go through filtered(), which lets Qt make the
 * edit with signals blocked, takes it back and passes the result to offer(); replaceAsUser() calls
 * offer() directly. There the keyboard type and the filter decide, and an accepted text is written
 * and announced. Separately, m_editing records whether the field is being edited, and the panel
 * with the input and accessory views opens and closes along with it.
 */
#include "TextField.h"

#include "DeviceProfile.h"
#include "KeyboardCover.h"
#include "KeyboardSource.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>

namespace NimbraPro {

namespace {

// The focus mark over a focused field: a person with a keyboard sees where the typing goes.
class FocusMark : public QWidget
{
public:
    static constexpr double Width = 2.0;

    explicit FocusMark(TextField *field)
        : QWidget(field)
        , m_field(field)
    {
        setObjectName(QStringLiteral("focusMark"));
        // The mark covers the whole field, so clicks have to pass through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The mark lies in no layout and has to take over each new size of the field itself.
        if (watched == m_field && event->type() == QEvent::Resize)
            setGeometry(m_field->rect());
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(KeyboardCover::focusMarkColor(), Width));
        painter.setBrush(Qt::NoBrush);
        // Half the pen's width keeps the whole stroke inside the widget. The radius shrinks by the
        // same amount, so a corner radius of 8 is drawn as 7, but it stays at 2 or more.
        const double inset = Width / 2.0;
        const double radius = std::max(2.0, ViewLayer::of(m_field)->cornerRadius() - inset);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }

private:
    TextField *m_field;
};

} // namespace

// The mark is held by pointer: a field may have children of its own (a combo box's arrow and
// button), and a lookup by type would meet them, as the mark's class has no meta-object.
void TextField::showFocusMark(bool shown)
{
    // A read-only field takes no typing and so gets no mark. A choice-only field is read-only too,
    // but keeps its mark.
    if (!shown || (isReadOnly() && !m_choiceOnly)) {
        if (m_focusMark)
            m_focusMark->hide();
        return;
    }
    if (!m_focusMark)
        m_focusMark = new FocusMark(this);
    m_focusMark->setGeometry(rect());
    // Children the field gained after the mark was made would otherwise cover it.
    m_focusMark->raise();
    m_focusMark->show();
}

std::optional<QString> proposedText(const QString &text, const TextRange &range, const QString &replacement)
{
    // Comparing the length with what is left after the location avoids adding the two, which could
    // overflow. In "abc", location 3 with length 0 is valid and appends; location 2 with length 2
    // is not.
    if (range.location < 0 || range.length < 0 || range.location > text.size()
        || range.length > text.size() - range.location)
        return std::nullopt;
    QString result = text;
    result.replace(range.location, range.length, replacement);
    return result;
}

int userCharacterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Counts grapheme clusters rather than QChars, so an emoji stored as a surrogate pair counts
    // as one character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // At the end of the text toNextBoundary() returns -1, which ends the loop.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Reduces the difference between two texts to one replaced range and its new content, by cutting
// off their common start and end.
std::pair<TextRange, QString> editBetween(const QString &before, const QString &after, int editStart)
{
    const int shorter = int(std::min(before.size(), after.size()));
    int prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    // Equal neighbours make the place of an edit ambiguous, so the prefix stops at the known
    // start. Typing "a" at the front of "aa" gives range {0, 0}; without the limit it would look
    // like an insertion at 2.
    prefix = std::clamp(std::min(prefix, editStart), 0, shorter);
    // Never split a surrogate pair: two emoji may share their first half.
    while (prefix > 0 && (before.size() > prefix && before.at(prefix).isLowSurrogate()))
        --prefix;
    while (prefix > 0 && (after.size() > prefix && after.at(prefix).isLowSurrogate()))
        --prefix;
    int suffix = 0;
    // The suffix may only use what the prefix left over. From "aa" to "a" with a start of 1, the
    // prefix takes 1 and no room remains, so the range is {1, 1}; an overlapping suffix would make
    // its length 0.
    const int room = shorter - prefix;
    while (suffix < room && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    // A suffix that begins with a low surrogate would cut a pair in two, so that half goes back to
    // the changed part.
    while (suffix > 0 && before.at(before.size() - suffix).isLowSurrogate())
        --suffix;
    // From "cat" to "cut" with a start of 1, prefix and suffix are both 1, which gives range {1,
    // 1} and the replacement "u".
    const TextRange range { prefix, int(before.size()) - prefix - suffix };
    return { range, after.mid(prefix, after.size() - prefix - suffix) };
}

// --- the panel that stands in for the keyboard ----------------------------------------

// Holds a field's accessory view above its input view at the bottom of the field's window.
class TextField::InputPanelHost : public QWidget
{
public:
    explicit InputPanelHost(QWidget *window)
        : QWidget(window)
        , m_layout(new QVBoxLayout(this))
    {
        setObjectName(QStringLiteral("inputPanel"));
        setAutoFillBackground(true);
        m_layout->setContentsMargins(0, 0, 0, DeviceProfile::current().bottomInset);
        m_layout->setSpacing(0);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Keeps to the bottom of a window that changes its size.
        if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
            setGeometry(shownFrame());
        return QWidget::eventFilter(watched, event);
    }

    void hold(QWidget *accessory, QWidget *input)
    {
        // takeAt() hands over only the layout item, which has to be deleted here; the widget it
        // stood for lives on.
        while (m_layout->count() > 0)
            delete m_layout->takeAt(0);
        for (QWidget *view : { accessory, input }) {
            if (!view)
                continue;
            view->setParent(this);
            m_layout->addWidget(view);
            // The views were hidden while they waited under the field.
            view->show();
        }
    }

    // Where the panel sits at the bottom of its window, in the window's coordinates.
    QRect shownFrame() const
    {
        const QWidget *window = parentWidget();
        // A panel taller than its window is cut to fit. With a hint of 300, a window 800 high puts
        // it at y 500, and one 200 high gives y 0 and height 200.
        const int height = std::min(window->height(), sizeHint().height());
        return QRect(0, window->height() - height, window->width(), height);
    }

private:
    QVBoxLayout *m_layout;
};

// --- TextField ---------------------------------------------------------------------------

TextField::TextField(QWidget *parent)
    : LayerBacked<QLineEdit>(parent)
{
    setFrame(false);
}

void TextField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    // The line edit's panel covers what the layer painted beneath it; its border goes on top.
    if (const ViewLayer *existing = ViewLayer::existing(this)) {
        QPainter painter(this);
        existing->paintBorder(painter);
    }
}

TextField::~TextField()
{
    // The panel is a child of the window, not of the field, so it would stay behind if it were not
    // deleted here.
    if (m_panel) {
        // The frame must be read before the panel is gone. A hidden panel leaves it null, so no
        // second hide is reported.
        const QRectF frame = m_panel->isVisible() ? QRectF(m_panel->shownFrame()) : QRectF();
        delete m_panel;
        if (!frame.isNull())
            KeyboardSource::inputViewWillHide(frame.translated(0, frame.height()));
    }
}

void TextField::setKeyboardType(KeyboardType type)
{
    m_keyboardType = type;
    // Clears just the hints this method can set, so that others set elsewhere survive a change of
    // type.
    Qt::InputMethodHints hints = inputMethodHints()
        & ~(Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhDialableCharactersOnly
            | Qt::ImhEmailCharactersOnly);
    switch (type) {
    case KeyboardType::NumberPad:
    case KeyboardType::AsciiCapableNumberPad:
        hints |= Qt::ImhDigitsOnly;
        break;
    case KeyboardType::DecimalPad:
        hints |= Qt::ImhFormattedNumbersOnly;
        break;
    case KeyboardType::PhonePad:
        hints |= Qt::ImhDialableCharactersOnly;
        break;
    case KeyboardType::EmailAddress:
        hints |= Qt::ImhEmailCharactersOnly;
        break;
    case KeyboardType::Default:
        break;
    }
    setInputMethodHints(hints);
}

// Tells whether this keyboard has the keys for the text: "3.5" passes for the decimal pad but not
// for a number pad. The patterns also match an empty string, so a deletion passes on every type.
bool TextField::keyboardCanType(KeyboardType type, const QString &replacement)
{
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]*$"));
    static const QRegularExpression decimalKeys(QStringLiteral("^[0-9.,]*$"));
    static const QRegularExpression phoneKeys(QStringLiteral("^[0-9+*#]*$"));
    switch (type) {
    case KeyboardType::NumberPad:
    case KeyboardType::AsciiCapableNumberPad:
        return digitsOnly.match(replacement).hasMatch();
    case KeyboardType::DecimalPad:
        return decimalKeys.match(replacement).hasMatch();
    case KeyboardType::PhonePad:
        return phoneKeys.match(replacement).hasMatch();
    case KeyboardType::Default:
    case KeyboardType::EmailAddress:
        return true;
    }
    return true;
}

void TextField::setLeftPadding(int padding)
{
    // setTextMargins() replaces all four sides, so the current ones are read first.
    QMargins margins = textMargins();
    margins.setLeft(padding);
    setTextMargins(margins);
}

void TextField::setRightPadding(int padding)
{
    QMargins margins = textMargins();
    margins.setRight(padding);
    setTextMargins(margins);
}

QColor TextField::placeholderColor() const
{
    return palette().color(QPalette::PlaceholderText);
}

void TextField::setPlaceholderColor(const QColor &color)
{
    // A changed copy of the palette keeps the colours of the other roles.
    QPalette colours = palette();
    colours.setColor(QPalette::PlaceholderText, color);
    setPalette(colours);
}

QColor TextField::textColor() const
{
    return palette().color(QPalette::Text);
}

void TextField::setTextColor(const QColor &color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

void TextField::setChoiceOnly(bool choiceOnly)
{
    m_choiceOnly = choiceOnly;
    // Passing false makes the field editable, even if setReadOnly() had been called on it
    // separately.
    setReadOnly(choiceOnly);
    // Both flags decide about the mark, so a field that already has the focus needs it worked out
    // again.
    showFocusMark(hasFocus());
}

// Makes an edit as if the user had typed it. True means that offer() wrote the result; an invalid
// range, an edit that changes nothing and a refusal all give false.
bool TextField::replaceAsUser(const TextRange &range, const QString &replacement)
{
    if (isReadOnly())
        return false;
    const QString before = text();
    const std::optional<QString> after = proposedText(before, range, replacement);
    if (!after) {
        // Offered anyway, as the phone does; the filter sees a range outside the text.
        if (m_filter)
            m_filter(*this, range, replacement);
        return false;
    }
    if (*after == before)
        return false;
    // The caret goes behind the new text: "abc" put in at location 3 leaves it at 6.
    return offer(before, cursorPosition(), *after, range.location + int(replacement.size()), range.location);
}

// Tries out an edit of Qt's to learn what it would do, restores the old text, and lets offer()
// decide whether the result is written.
void TextField::filtered(const std::function<void()> &edit)
{
    // An edit started from within another one is part of the same trial and must not be judged on
    // its own.
    if (m_inEdit || isReadOnly()) {
        edit();
        return;
    }
    const QString before = text();
    const int beforeCursor = cursorPosition();
    const bool hadSelection = hasSelectedText();
    const int selectionFrom = selectionStart();
    const int selectionLength = int(selectedText().size());
    // An edit replaces the selection if there is one, so it starts there. selectionStart() is -1
    // without a selection, hence the caret in that case.
    const int editStart = hadSelection ? selectionFrom : beforeCursor;

    QString after;
    int afterCursor = 0;
    int afterSelectionFrom = -1;
    int afterSelectionLength = 0;
    {
        // Neither the trial text nor the restored one may reach listeners; offer() sends the
        // signals of an accepted change itself.
        const QSignalBlocker blocker(this);
        m_inEdit = true;
        edit();
        m_inEdit = false;
        after = text();
        afterCursor = cursorPosition();
        afterSelectionFrom = selectionStart();
        afterSelectionLength = int(selectedText().size());
        if (after != before) {
            // Back to the text the filter must judge.
            QLineEdit::setText(before);
            // setText() drops the selection and moves the caret to the end, so they are put back
            // before the filter looks at the field.
            if (hadSelection)
                setSelection(selectionFrom, selectionLength);
            else
                setCursorPosition(beforeCursor);
        }
    }
    if (after == before) {
        // Only the caret or the selection moved; their signals were held back.
        if (afterCursor != beforeCursor)
            emit cursorPositionChanged(beforeCursor, afterCursor);
        if (afterSelectionFrom != selectionFrom || afterSelectionLength != selectionLength)
            emit selectionChanged();
        return;
    }
    offer(before, beforeCursor, after, afterCursor, editStart);
}

// Expects the field to still hold the text before the edit. Nothing is written until the keyboard
// check and the filter have both agreed.
bool TextField::offer(const QString &before, int beforeCursor, const QString &after, int afterCursor, int editStart)
{
    const auto [range, replacement] = editBetween(before, after, editStart);
    // Spaces that are removed further down must not fail the keyboard check: "12 34" pasted into a
    // number pad field is judged as "1234". Spaces alone leave nothing to check.
    const QString typed = m_restrictsWhitespace ? QString(replacement).remove(QLatin1Char(' ')) : replacement;
    if (!typed.isEmpty() && !keyboardCanType(m_keyboardType, typed))
        return false;
    if (m_filter) {
        // The filter may delete the field or set its text, so the field is looked at again only
        // through a guarded pointer.
        QPointer<TextField> self = this;
        const bool accepted = m_filter(*this, range, replacement);
        if (!self || !accepted || text() != before)
            return false; // refused, or the filter wrote the text itself
    }
    QString result = after;
    int resultCursor = afterCursor;
    if (m_restrictsWhitespace) {
        // The caret moves back by the number of spaces removed before it: in "12 34" with the
        // caret at 5, the result is "1234" with the caret at 4.
        resultCursor -= int(after.left(afterCursor).count(QLatin1Char(' ')));
        result.remove(QLatin1Char(' '));
        // The edit only added spaces, so there is nothing to write or announce.
        if (result == before)
            return false;
    }
    {
        // setText() would send textChanged() by itself, ahead of textEdited(); the signals follow
        // by hand below.
        const QSignalBlocker blocker(this);
        QLineEdit::setText(result);
        setCursorPosition(resultCursor);
    }
    // setText() clears the modified flag, but this was a user's edit.
    setModified(true);
    // A slot on any of these signals may delete the field, so each later one is sent only while it
    // still exists.
    QPointer<TextField> self = this;
    emit textEdited(result);
    if (self)
        emit textChanged(result);
    if (self && resultCursor != beforeCursor)
        emit cursorPositionChanged(beforeCursor, resultCursor);
    if (self)
        emit editingChanged();
    return true;
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Changes no text; its returnPressed() and editingFinished() must not be held back.
        QLineEdit::keyPressEvent(event);
        return;
    }
    const bool backspace = event->key() == Qt::Key_Backspace && !isReadOnly();
    QPointer<TextField> self = this;
    filtered([this, event] { QLineEdit::keyPressEvent(event); });
    // Called even if the field was empty or the filter refused, so a CodeField also reports a
    // backspace that changed no text.
    if (self && backspace)
        didDeleteBackward();
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    filtered([this, event] { QLineEdit::inputMethodEvent(event); });
}

void TextField::dropEvent(QDropEvent *event)
{
    filtered([this, event] { QLineEdit::dropEvent(event); });
}

void TextField::contextMenuEvent(QContextMenuEvent *event)
{
    // Qt's own menu, with its editing entries sent through the filter. Qt makes them, in an
    // editable field, in this order: undo, redo, cut, copy, paste, delete.
    QMenu *menu = createStandardContextMenu();
    // Entries are matched to the menu's actions by position, so this order must stay the same as
    // Qt's. One without a function keeps Qt's handler, as copying changes no text.
    const QList<std::pair<QString, std::function<void()>>> entries {
        { QStringLiteral("edit-undo"), [this] { undo(); } },
        { QStringLiteral("edit-redo"), [this] { redo(); } },
        { QStringLiteral("edit-cut"), [this] { cut(); } },
        { QStringLiteral("edit-copy"), {} },
        { QStringLiteral("edit-paste"), [this] { paste(); } },
        { QStringLiteral("edit-delete"),
            [this] {
                // Without a selection del() would remove the character after the caret.
                if (hasSelectedText())
                    del();
            } },
    };
    // Qt leaves the editing entries out of a read-only field's menu, and counting positions would
    // then name the wrong actions.
    if (!isReadOnly()) {
        int next = 0;
        for (QAction *action : menu->actions()) {
            // Separators and submenus have no entry in the list and must not use up a position.
            if (action->isSeparator() || action->menu())
                continue;
            if (next >= entries.size())
                break;
            const auto &[name, edit] = entries.at(next++);
            action->setObjectName(name);
            if (!edit)
                continue;
            // Qt's own handler has to go, or one click would edit twice, the first time past the
            // filter.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, edit = edit] { filtered(edit); });
        }
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

QMenu *TextField::contextMenu() const
{
    // Qt makes the standard menu a child of the field, so it can be found here until it is
    // deleted.
    return findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
}

void TextField::mouseReleaseEvent(QMouseEvent *event)
{
    // A middle click pastes the selection on X11.
    filtered([this, event] { QLineEdit::mouseReleaseEvent(event); });
}

// --- editing and the input panel ------------------------------------------------------------

void TextField::becomeFirstResponder()
{
    // In an active window this leads to focusInEvent(), which starts the editing itself; the test
    // of m_editing below then keeps it from starting twice.
    setFocus(Qt::OtherFocusReason);
    if (!m_editing && isEnabled()) {
        // Without an active window Qt keeps the focus request for later; editing starts now.
        m_editing = true;
        emit editingDidBegin();
        showInputPanel();
    }
}

void TextField::resignFirstResponder()
{
    QWidget *focused = QApplication::focusWidget();
    // clearFocus() on the field can come back here through focusOutEvent(). That inner call ends
    // the editing, and the outer one stops at the next test, so editingDidEnd() is sent once.
    if (focused && (focused == this || (m_panel && m_panel->isAncestorOf(focused))))
        focused->clearFocus();
    if (!m_editing)
        return;
    // Cleared before the panel hides and the signal goes out, so that a call back into this method
    // finds nothing left to end.
    m_editing = false;
    hideInputPanel();
    emit editingDidEnd();
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    showFocusMark(true);
    // Editing may already be under way, for instance when the focus returns from the panel or from
    // another window.
    if (m_editing)
        return;
    m_editing = true;
    emit editingDidBegin();
    showInputPanel();
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    showFocusMark(false);
    // The focus moved into the panel (a tap on the picker): still editing.
    QWidget *now = QApplication::focusWidget();
    if (m_panel && now && m_panel->isAncestorOf(now))
        return;
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return; // the context menu or another window: the field still edits when it returns
    resignFirstResponder();
}

void TextField::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    // Hidden while editing (its row reused, its screen covered): editing ends here. Otherwise
    // Qt passes the focus on to the next field, which would start editing by itself.
    if (!event->spontaneous() && (m_editing || hasFocus()))
        resignFirstResponder();
}

void TextField::setInputView(QWidget *view)
{
    // hold() empties only the layout, so an old view left in the panel would remain its child. It
    // goes back to the field, hidden.
    if (m_inputView && m_inputView != view && m_inputView->parentWidget() == m_panel)
        m_inputView->setParent(this), m_inputView->hide();
    m_inputView = view;
    // A new view waits hidden under the field until showInputPanel() moves it into the panel; one
    // that is already there stays.
    if (view && !(m_panel && view->parentWidget() == m_panel)) {
        view->setParent(this);
        view->hide();
    }
    // During editing the change shows at once; a null view closes the panel.
    if (m_editing)
        showInputPanel();
}

void TextField::setInputAccessoryView(QWidget *view)
{
    if (m_accessoryView && m_accessoryView != view && m_accessoryView->parentWidget() == m_panel)
        m_accessoryView->setParent(this), m_accessoryView->hide();
    m_accessoryView = view;
    if (view && !(m_panel && view->parentWidget() == m_panel)) {
        view->setParent(this);
        view->hide();
    }
    // An accessory view alone opens no panel, as showInputPanel() needs an input view.
    if (m_editing)
        showInputPanel();
}

QWidget *TextField::inputPanel() const
{
    // Null as well when a panel exists but is hidden.
    return m_panel && m_panel->isVisible() ? m_panel.data() : nullptr;
}

void TextField::showInputPanel()
{
    if (!m_inputView) {
        hideInputPanel();
        return;
    }
    QWidget *host = window();
    if (!m_panel || m_panel->parentWidget() != host) {
        delete m_panel;
        m_panel = new InputPanelHost(host);
        // The panel is the context of this connection, so the lambda and its pointer to the field
        // go away with the panel. A null widget, as when the application loses the focus, does not
        // end the editing.
        connect(qApp, &QApplication::focusChanged, m_panel, [this](QWidget *, QWidget *now) {
            // Editing ends when the focus goes anywhere but the field and its panel.
            if (m_editing && now && now != this && !(m_panel && m_panel->isAncestorOf(now)))
                resignFirstResponder();
        });
    }
    // The panel takes its palette from the window, so the field's background colour has to be
    // copied over.
    QPalette colours = m_panel->palette();
    colours.setColor(QPalette::Window, palette().color(QPalette::Window));
    m_panel->setPalette(colours);
    m_panel->hold(m_accessoryView, m_inputView);
    m_panel->adjustSize();
    m_panel->setGeometry(m_panel->shownFrame());
    m_panel->show();
    m_panel->raise();
    // Also reached when a view is swapped while the panel is open, so the new frame is reported
    // then too.
    KeyboardSource::inputViewWillShow(QRectF(m_panel->shownFrame()));
}

void TextField::hideInputPanel()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    const QRectF shown(m_panel->shownFrame());
    m_panel->hide();
    // Reports the frame moved down by its own height: a panel 300 high in a window of 800 goes
    // from y 500 to y 800, just below the edge.
    KeyboardSource::inputViewWillHide(shown.translated(0, shown.height()));
}

// --- filters ---------------------------------------------------------------------------------

namespace TextFilters {

TextField::ChangeFilter digits(int maxLength)
{
    return [maxLength](TextField &field, const TextRange &range, const QString &replacement) {
        const std::optional<QString> result = proposedText(field.text(), range, replacement);
        // The key check looks at the replacement only, so other characters already in the text do
        // not block an edit.
        if (!result || !TextField::keyboardCanType(TextField::KeyboardType::NumberPad, replacement))
            return false;
        // Zero or less means no limit. With 4, a fifth digit is refused, but exchanging one of
        // four passes.
        return maxLength <= 0 || userCharacterCount(*result) <= maxLength;
    };
}

TextField::ChangeFilter decimal()
{
    return [](TextField &field, const TextRange &range, const QString &replacement) {
        // Whether a separator is allowed depends on the whole text, so the result is matched, not
        // the replacement. "1,5" and ".5" pass and "1.2.3" does not; an empty text passes, so the
        // field can be cleared.
        static const QRegularExpression pattern(QStringLiteral("^[0-9]*((\\.|,)[0-9]*)?$"));
        const std::optional<QString> result = proposedText(field.text(), range, replacement);
        return result && pattern.match(*result).hasMatch();
    };
}

TextField::ChangeFilter maxLength(int maxLength)
{
    return [maxLength](TextField &field, const TextRange &range, const QString &replacement) {
        const std::optional<QString> result = proposedText(field.text(), range, replacement);
        // Unlike in digits(), 0 is a real limit here and accepts only an empty result. A text
        // already too long can only change to one that fits.
        return result && userCharacterCount(*result) <= maxLength;
    };
}

} // namespace TextFilters

// --- CodeField -------------------------------------------------------------------------------

CodeField::CodeField(QWidget *parent)
    : TextField(parent)
{
    setAlignment(Qt::AlignCenter);
}

void CodeField::deleteBackward()
{
    // Takes the same path as a real key press, so the filter is asked and didDeleteBackward()
    // follows.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    keyPressEvent(&press);
}

void CodeField::didDeleteBackward()
{
    emit codeFieldDidDeleteBackward(this);
}

} // namespace NimbraPro
