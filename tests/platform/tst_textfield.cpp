/*
 * Checks that an edit made by the user is offered to a TextField's change filter as a range and a
 * replacement before the text changes, and that the filter's answer decides whether it is applied.
 * Typing, pasting, input method commits, Backspace, the context menu and replaceAsUser() take this
 * path; setText() goes round it and does not count as an edit. Ranges are measured in UTF-16
 * units, while length limits count characters as a reader sees them. The remaining tests cover
 * what SearchBar and CodeField report, the keyboard types, the colours and the focus signals.
 */
#include "NimbraPro/platform/SearchBar.h"
#include "NimbraPro/platform/TextField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace NimbraPro;

namespace {

// The name fields' rule in small: every scalar of the replacement must be one of these letters.
const QString letterSet = QStringLiteral("abcdefghijklmnopqrstuvwxyz \u00e9");

// Turns the rule named in a data row into the filter's answer, so that the table can hold rules as
// plain strings. The ready-made filters are built anew for each call and judge only the field,
// range and replacement passed in.
bool decide(const QString &rule, TextField &field, const TextRange &range, const QString &replacement)
{
    if (rule == "accept")
        return true;
    if (rule == "refuse")
        return false;
    if (rule == "digits")
        return TextFilters::digits()(field, range, replacement);
    if (rule == "decimal")
        return TextFilters::decimal()(field, range, replacement);
    // The limit is the number after the first three letters: "max4" gives 4.
    if (rule.startsWith("max"))
        return TextFilters::maxLength(rule.mid(3).toInt())(field, range, replacement);
    if (rule == "letters") {
        for (const char32_t scalar : replacement.toUcs4()) {
            if (!letterSet.toUcs4().contains(scalar))
                return false;
        }
        return true;
    }
    // Ends the run, so that a misspelt rule in the table cannot pass for a refusal.
    qFatal("unknown rule");
}

} // namespace

class TextFieldTest : public QObject
{
    Q_OBJECT

private slots:
    // One user edit, made the way the user makes it, and what the filter is offered.
    void filterTable_data()
    {
        // The first five columns describe the edit; range and replacement are what the filter must
        // be offered, and result is the text afterwards. Each row has to fill the columns in this
        // order.
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("selectionStart"); // the caret when the length is 0
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("how"); // type, paste, commit, backspace
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<TextRange>("range");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");

        // Both emoji lie outside the 16-bit range and take two UTF-16 units each, which is why the
        // rows below use lengths of 2 for a single one.
        const QString smile = QStringLiteral("\U0001F600");
        const QString grin = QStringLiteral("\U0001F601");
        QTest::newRow("typing at the caret") << "ac" << 1 << 0 << "type"
                                             << "b"
                                             << "accept" << TextRange { 1, 0 } << "b"
                                             << "abc";
        // Comparing "aa" with "aaa" cannot tell where the new letter went in: 0, 1 and 2 all fit.
        // The offered range has to come from the caret.
        QTest::newRow("typing among equal letters stays where the caret is") << "aa" << 1 << 0 << "type"
                                                                             << "a"
                                                                             << "accept" << TextRange { 1, 0 } << "a"
                                                                             << "aaa";
        QTest::newRow("refused typing changes nothing") << "ab" << 2 << 0 << "type"
                                                        << "c"
                                                        << "refuse" << TextRange { 2, 0 } << "c"
                                                        << "ab";
        // The three selected units at 1 give way to the clipboard's text: "0" + "12ab" + "9".
        QTest::newRow("paste over a selection") << "0xyz9" << 1 << 3 << "paste"
                                                << "12ab"
                                                << "accept" << TextRange { 1, 3 } << "12ab"
                                                << "012ab9";
        // The paste is refused as a whole; its digits are not picked out and kept.
        QTest::newRow("digits refuse a paste with letters") << "05" << 1 << 0 << "paste"
                                                            << "12ab"
                                                            << "digits" << TextRange { 1, 0 } << "12ab"
                                                            << "05";
        QTest::newRow("digits take a pasted number") << "05" << 1 << 0 << "paste"
                                                     << "123"
                                                     << "digits" << TextRange { 1, 0 } << "123"
                                                     << "01235";
        QTest::newRow("decimal takes one comma") << "12" << 2 << 0 << "type"
                                                 << ","
                                                 << "decimal" << TextRange { 2, 0 } << ","
                                                 << "12,";
        // Point and comma count as the same separator, so the comma would be the second one in
        // "1.5".
        QTest::newRow("decimal refuses a second separator") << "1.5" << 3 << 0 << "type"
                                                            << ","
                                                            << "decimal" << TextRange { 3, 0 } << ","
                                                            << "1.5";
        QTest::newRow("decimal checks a paste as a whole") << "" << 0 << 0 << "paste"
                                                           << "3,25"
                                                           << "decimal" << TextRange { 0, 0 } << "3,25"
                                                           << "3,25";
        QTest::newRow("a combining accent is one character more") << "caf" << 3 << 0 << "commit"
                                                                  << "e\u0301"
                                                                  << "max4" << TextRange { 3, 0 } << "e\u0301"
                                                                  << "cafe\u0301";
        QTest::newRow("a combining accent over the limit") << "cafe" << 4 << 0 << "commit"
                                                           << "e\u0301"
                                                           << "max4" << TextRange { 4, 0 } << "e\u0301"
                                                           << "cafe";
        QTest::newRow("a precomposed letter of the set") << "caf" << 3 << 0 << "commit"
                                                         << "\u00e9"
                                                         << "letters" << TextRange { 3, 0 } << "\u00e9"
                                                         << "caf\u00e9";
        QTest::newRow("the same letter with a combining accent is refused per scalar")
            << "caf" << 3 << 0 << "commit"
            << "e\u0301"
            << "letters" << TextRange { 3, 0 } << "e\u0301"
            << "caf";
        // "ab" with the emoji is four units long and still three characters, so a limit of 3 lets
        // it in.
        QTest::newRow("an emoji counts once")
            << "ab" << 2 << 0 << "type" << smile << "max3" << TextRange { 2, 0 } << smile << "ab" + smile;
        QTest::newRow("an emoji over the limit")
            << "abc" << 3 << 0 << "type" << smile << "max3" << TextRange { 3, 0 } << smile << "abc";
        // The text is three units long with the caret at its end. The range starts at 1 with
        // length 2 and so covers both halves of the emoji; a length of 1 would leave half a
        // character behind.
        QTest::newRow("backspace takes the whole emoji") << "a" + smile << 3 << 0 << "backspace"
                                                         << ""
                                                         << "accept" << TextRange { 1, 2 } << ""
                                                         << "a";
        QTest::newRow("backspace refused") << "ab" << 2 << 0 << "backspace"
                                           << ""
                                           << "refuse" << TextRange { 1, 1 } << ""
                                           << "ab";
        // The two emoji share their first UTF-16 unit and differ only in the second. A range
        // worked out by comparing the texts would be { 1, 1 } and cut the character in two.
        QTest::newRow("emoji over an emoji is not split in halves")
            << smile << 0 << 2 << "paste" << grin << "accept" << TextRange { 0, 2 } << grin << grin;
        // A flag is two scalars and four units but one character, so "x" and the flag make two.
        QTest::newRow("a flag pasted at the end") << "x" << 1 << 0 << "paste"
                                                  << "\U0001F1E9\U0001F1EA"
                                                  << "max2" << TextRange { 1, 0 } << "\U0001F1E9\U0001F1EA"
                                                  << "x\U0001F1E9\U0001F1EA";
    }

    void filterTable()
    {
        QFETCH(QString, initial);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, rule);
        QFETCH(TextRange, range);
        QFETCH(QString, replacement);
        QFETCH(QString, result);

        // The starting text and caret are set before the filter and the spies, so that only the
        // one edit under test is counted.
        TextField field;
        field.setText(initial);
        if (selectionLength > 0)
            field.setSelection(selectionStart, selectionLength);
        else
            field.setCursorPosition(selectionStart);
        QList<std::pair<TextRange, QString>> offered;
        QString textWhileOffered;
        field.setChangeFilter([&](TextField &self, const TextRange &r, const QString &replacementText) {
            offered.append({ r, replacementText });
            // Copied during the call because the field's text may be different by the time the
            // checks run.
            textWhileOffered = self.text();
            return decide(rule, self, r, replacementText);
        });
        QSignalSpy changed(&field, &QLineEdit::textChanged);
        QSignalSpy edited(&field, &TextField::editingChanged);

        if (how == "type") {
            // The key code is 0 and the text does the typing. This way an emoji of two units
            // arrives in a single key press.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, input);
            QApplication::sendEvent(&field, &press);
        } else if (how == "paste") {
            // Goes through the real clipboard and the platform's own paste shortcut.
            QApplication::clipboard()->setText(input);
            QTest::keySequence(&field, QKeySequence::Paste);
        } else if (how == "commit") {
            // A commit reaches the field as an input method event, without any key press, and
            // still has to pass the filter.
            QInputMethodEvent commit;
            commit.setCommitString(input);
            QApplication::sendEvent(&field, &commit);
        } else {
            QTest::keyClick(&field, Qt::Key_Backspace);
        }

        // One user edit makes one offer. The check also guards the two calls of first() below,
        // since a failed comparison leaves the function.
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.first().first, range);
        QCOMPARE(offered.first().second, replacement);
        QCOMPARE(textWhileOffered, initial); // the filter judges the text before the edit
        QCOMPARE(field.text(), result);
        // An edit counts as applied when the text differs from the start. This holds for the rows
        // above, as none of them accepts an edit that leaves the text the same; such a row would
        // need a column of its own.
        const bool applied = result != initial;
        QCOMPARE(changed.size(), applied ? 1 : 0);
        QCOMPARE(edited.size(), applied ? 1 : 0);
    }

    void theContextMenuPastesThroughTheFilter()
    {
        TextField field;
        field.setText("12");
        field.setCursorPosition(2);
        field.setChangeFilter(TextFilters::digits());
        QSignalSpy edited(&field, &TextField::editingChanged);
        field.resize(200, 30);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // Has to return nothing, because QVERIFY leaves the lambda with a plain return when it
        // fails.
        auto paste = [&](const QString &clip) {
            // The clipboard is filled before the menu is asked for, since Qt enables the paste
            // action by what the clipboard holds at that moment, and triggering a disabled action
            // does nothing.
            QApplication::clipboard()->setText(clip);
            QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
            // The call has to come back with the menu still open, so the field must not run the
            // menu in an event loop of its own.
            QApplication::sendEvent(&field, &request);
            QMenu *menu = field.contextMenu();
            QVERIFY(menu);
            // Looked up by object name, which does not depend on the language of the menu's text.
            QAction *pasteAction = menu->findChild<QAction *>("edit-paste");
            QVERIFY(pasteAction);
            pasteAction->trigger();
            menu->close();
        };
        // The letters are refused, so neither the text nor the count of edits moves; the digits
        // that follow go in at the caret after "12".
        paste("ab");
        QCOMPARE(field.text(), QString("12"));
        QCOMPARE(edited.size(), 0);
        paste("34");
        QCOMPARE(field.text(), QString("1234"));
        QCOMPARE(edited.size(), 1);
    }

    void searchBarReportsItsTextAndReturn()
    {
        SearchBar bar;
        QSignalSpy changed(&bar, &SearchBar::textDidChange);
        QSignalSpy searched(&bar, &SearchBar::searchButtonClicked);
        QTest::keyClicks(bar.searchTextField(), "de");
        // One signal for each typed character.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().at(0).toString(), QString("de"));
        bar.setText("fr"); // the screen's changes too, as the language list expects
        QCOMPARE(changed.size(), 3);
        QTest::keyClick(bar.searchTextField(), Qt::Key_Return);
        QCOMPARE(searched.size(), 1);
        QVERIFY(bar.searchTextField()->isClearButtonEnabled());

        // Colours are compared as rendered pixels: the icon is drawn at the same size before and
        // after the change.
        const QImage grey = bar.searchIconAction()->icon().pixmap(20).toImage();
        bar.setSearchIconColor(Qt::red);
        QCOMPARE(bar.searchIconColor(), QColor(Qt::red));
        QVERIFY(bar.searchIconAction()->icon().pixmap(20).toImage() != grey);
        // One setting colours both the bar and the base of its text field, so the two cannot drift
        // apart.
        bar.setBarTintColor(QColor("#101010"));
        QCOMPARE(bar.backgroundColor(), QColor("#101010"));
        QCOMPARE(bar.searchTextField()->palette().color(QPalette::Base), QColor("#101010"));
        bar.setPlaceholder("Search");
        QCOMPARE(bar.searchTextField()->placeholderText(), QString("Search"));
    }

    void userCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("ascii") << "abc" << 3;
        QTest::newRow("combining accent") << "e\u0301" << 1;
        QTest::newRow("flag") << "\U0001F1E9\U0001F1EA" << 1;
        // Three people held together by two joiners: five scalars, eight UTF-16 units, one
        // character.
        QTest::newRow("family") << "\U0001F468\u200D\U0001F469\u200D\U0001F467" << 1;
        QTest::newRow("emoji and letter") << "\U0001F600a" << 2;
        // A consonant and its vowel sign are two scalars that are read as one character.
        QTest::newRow("devanagari syllable") << "\u0915\u093F" << 1;
    }

    void userCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(userCharacterCount(text), count);
    }

    void proposedTextRefusesARangeOutsideTheText()
    {
        // The unit at 1 is replaced: "a" + "XY" + "c".
        QCOMPARE(proposedText("abc", { 1, 1 }, "XY"), QString("aXYc"));
        QCOMPARE(proposedText("abc", { 3, 0 }, "d"), QString("abcd"));
        // Position 3 is the end of "abc" and fine for inserting, but a length of 1 from there
        // reaches past the text and gives no result. So does a negative start.
        QCOMPARE(proposedText("abc", { 3, 1 }, "d"), std::nullopt);
        QCOMPARE(proposedText("abc", { -1, 0 }, "d"), std::nullopt);
        // An empty text is a valid result and not the same as none.
        QCOMPARE(proposedText("", { 0, 0 }, ""), QString(""));
    }

    void programmaticTextIsNeitherFilteredNorAnEdit()
    {
        TextField field;
        int offered = 0;
        field.setChangeFilter([&](TextField &, const TextRange &, const QString &) {
            ++offered;
            // Refuses everything, so the stored text could not have arrived if the filter had been
            // asked.
            return false;
        });
        QSignalSpy changed(&field, &QLineEdit::textChanged);
        QSignalSpy edited(&field, &TextField::editingChanged);
        field.setText("stored answer");
        QCOMPARE(field.text(), QString("stored answer"));
        QCOMPARE(offered, 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(edited.size(), 0);
    }

    void aFilterMayWriteTheTextItself()
    {
        // The code box's way: refuse every edit and put the replacement in place of the text.
        TextField field;
        field.setText("4");
        field.setCursorPosition(1);
        field.setChangeFilter([](TextField &self, const TextRange &, const QString &replacement) {
            // setText() does not come back into the filter, so this cannot recurse. Returning
            // false then keeps the field from applying the same edit on top of the new text.
            self.setText(replacement);
            return false;
        });
        QSignalSpy edited(&field, &TextField::editingChanged);
        QTest::keyClicks(&field, "7");
        QCOMPARE(field.text(), QString("7"));
        // Backspace offers an empty replacement, so the filter writes an empty text.
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QString(""));
        // The edits were refused and the filter's own writing is programmatic, so no edit is
        // reported although the text changed twice.
        QCOMPARE(edited.size(), 0);
    }

    void replaceAsUserGoesThroughTheFilter()
    {
        TextField field;
        field.setText("abc");
        QList<TextRange> ranges;
        field.setChangeFilter([&](TextField &, const TextRange &range, const QString &) {
            ranges << range;
            return true;
        });
        QVERIFY(field.replaceAsUser({ 1, 1 }, "XY"));
        QCOMPARE(field.text(), QString("aXYc"));
        // The caret ends behind the inserted text: start 1 plus two characters.
        QCOMPARE(field.cursorPosition(), 3);
        QVERIFY(!field.replaceAsUser({ 9, 1 }, "Z")); // offered, and refused whatever the filter says
        QCOMPARE(field.text(), QString("aXYc"));
        // Both ranges are here, so the filter is asked even about one that lies outside the text.
        QCOMPARE(ranges, (QList<TextRange> { { 1, 1 }, { 9, 1 } }));
    }

    // Each key is judged by itself, so an unfit one is dropped and the rest still arrive: "1a2.3"
    // on the number pad leaves "123".
    void numberPadsTypeOnlyTheirKeys_data()
    {
        QTest::addColumn<TextField::KeyboardType>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("number pad") << TextField::KeyboardType::NumberPad << "1a2.3"
                                    << "123";
        // The pad limits the keys and not the number: both separators get through in "12.3,4",
        // where the decimal filter would refuse the second.
        QTest::newRow("decimal pad") << TextField::KeyboardType::DecimalPad << "1a2.3,4-"
                                     << "12.3,4";
        QTest::newRow("phone pad") << TextField::KeyboardType::PhonePad << "+49 (1)"
                                   << "+491";
        QTest::newRow("default") << TextField::KeyboardType::Default << "a-1"
                                 << "a-1";
    }

    void numberPadsTypeOnlyTheirKeys()
    {
        QFETCH(TextField::KeyboardType, type);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        TextField field;
        field.setKeyboardType(type);
        QTest::keyClicks(&field, typed);
        QCOMPARE(field.text(), result);
        // The pads must also set input hints; the default type is exempt from this check.
        QVERIFY(type == TextField::KeyboardType::Default || field.inputMethodHints() != Qt::ImhNone);
    }

    void paddingAndColours()
    {
        TextField field;
        field.setLeftPadding(10);
        field.setRightPadding(6);
        // The two paddings share the text margins, and setting one must leave the other as it is.
        QCOMPARE(field.textMargins(), QMargins(10, 0, 6, 0));
        QCOMPARE(field.leftPadding(), 10);
        field.setPlaceholderColor(QColor(1, 2, 3, 77));
        field.setTextColor(QColor(4, 5, 6));
        // The alpha of 77 has to survive along with the colour, both in the getter and in the
        // palette.
        QCOMPARE(field.placeholderColor(), QColor(1, 2, 3, 77));
        QCOMPARE(field.palette().color(QPalette::PlaceholderText), QColor(1, 2, 3, 77));
        QCOMPARE(field.textColor(), QColor(4, 5, 6));
    }

    void beginAndEndEditingFollowTheFocus()
    {
        QWidget window;
        auto *first = new TextField(&window);
        auto *second = new TextField(&window);
        second->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Clearing the focus first lets the spies start from a field that is not being edited.
        // Nothing may have the focus, hence the check for null.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus(); // the window gave its first field the focus
        QVERIFY(!first->isEditing());
        QSignalSpy began(first, &TextField::editingDidBegin);
        QSignalSpy ended(first, &TextField::editingDidEnd);
        first->becomeFirstResponder();
        QVERIFY(first->isEditing());
        QCOMPARE(began.size(), 1);
        second->setFocus();
        // Waits a while for the signal instead of expecting it at once.
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!first->isEditing());
        QVERIFY(second->isEditing());
        // Giving up the role must end the editing and let go of the keyboard focus as well.
        second->resignFirstResponder();
        QVERIFY(!second->isEditing());
        QVERIFY(!second->hasFocus());
    }

    void codeBoxReportsBackspaceAlsoWhenEmpty()
    {
        CodeField box;
        // Masked because the alignment also carries vertical flags.
        QCOMPARE(box.alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QStringList journal;
        // Filter calls and signals go into one list, so the comparison at the end checks their
        // order too.
        box.setChangeFilter([&](TextField &field, const TextRange &range, const QString &replacement) {
            journal << QString("filter %1,%2 '%3' on '%4'")
                           .arg(range.location)
                           .arg(range.length)
                           .arg(replacement, field.text());
            return true;
        });
        connect(&box, &CodeField::codeFieldDidDeleteBackward, this,
            [&](CodeField *field) { journal << QString("back on '%1'").arg(field->text()); });
        box.setText("5");
        // The first call removes the "5": the filter is asked about { 0, 1 }, and the signal
        // follows when the text is already empty. The second finds nothing to delete, so the
        // filter is not asked, but the signal still comes.
        box.deleteBackward();
        box.deleteBackward();
        // The real key on an empty box must act just like the direct call.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(journal, (QStringList { "filter 0,1 '' on '5'", "back on ''", "back on ''", "back on ''" }));
    }
};

// The test class is defined in this source file, so its moc output has to be included below for it
// to link.
QTEST_MAIN(TextFieldTest)
#include "tst_textfield.moc"
