/*
 * Drives the document form and the questionnaire screen with X11 key presses, clicks and drags,
 * then checks which widget has the focus, what text it holds and whether it is in view. Each test
 * opens its screen through openForm or openQuestionnaire, which set up the service, push the
 * screen, let the fixture's clock run and then show the window, giving null if it does not become
 * active. Input goes through X11Input, whose idle callback runs the due work of the fixture's
 * clock, so the screens keep moving while input is awaited. The fixture and the globals set in
 * init are shared by these steps and renewed for each test row.
 */
#include "core/RoutingFixture.h"
#include "questionnaire/QuestionnaireFixture.h"
#include "windowed/WindowedTest.h"

#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/platform/AlertController.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/KeyboardCover.h"
#include "NimbraPro/platform/Slider.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/screen/EDDServiceBuilder.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewController.h"
#include "NimbraPro/scenes/ocr/OCRDataInputBuilder.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewController.h"
#include "NimbraPro/scenes/ocr/OCRDateField.h"
#include "NimbraPro/uikit/DropDown.h"
#include "support/X11Session.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

OCRFieldModelPtr field(InputTypeOCR type)
{
    auto model = std::make_shared<OCRFieldModel>();
    model->type = type;
    return model;
}

// Wraps the question objects, already joined by commas, in one page of one questionnaire. The text
// is single-quoted for readability here and has to go through singleQuoted before it is parsed, as
// openQuestionnaire does.
QByteArray questionnaire(const QByteArray &questions)
{
    return "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'p1', 'questions': ["
        + questions + "]}]}]}}";
}

// The widgets that had the keyboard, pressing Tab `count` times from the one that has it.
QList<QWidget *> tabbing(int count, const QString &key = QStringLiteral("Tab"))
{
    QList<QWidget *> visited;
    // A key that cannot be sent ends the walk early, so the list is shorter than count and a
    // comparison with the expected order fails on its length. The focus is read after each press;
    // the starting widget is not in the list.
    for (int press = 0; press < count; ++press) {
        if (!X11Input::key(key))
            break;
        visited << QApplication::focusWidget();
    }
    return visited;
}

} // namespace

// Forms in a real window: a click focuses a field, typing fills it, Tab walks the form in
// reading order, a slider's drag is the slider's.
class FormInputTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init before each test row, because the tests push screens onto its navigation and
    // move its clock on.
    std::unique_ptr<RoutingFixture> fixture;

    void settle(double seconds = 0.5)
    {
        // The time is passed in ten slices rather than one jump, so work started by one slice can
        // go on in the next: the default 0.5 becomes ten steps of 0.05.
        for (int step = 0; step < 10; ++step)
            fixture->advance(seconds / 10);
    }

    bool showWindow() { return showActive(fixture->navigation->window()); }

    // The same field models go to the service and to the builder, so both describe one form. The
    // default is four fields, which the shorter Tab test counts on. The caller must check the
    // result for null before using it.
    OCRDataInputViewController *openForm(
        std::vector<OCRFieldModelPtr> fields = { field(InputTypeOCR::firstName), field(InputTypeOCR::lastName),
            field(InputTypeOCR::docNumber), field(InputTypeOCR::nationality) })
    {
        ServiceModelPtr service = RoutingFixture::service(ServiceType::document);
        service->OCRFields = fields;
        RoutingFixture::setServices({ service }, 0);
        auto *screen = static_cast<OCRDataInputViewController *>(
            OCRDataInputBuilder::build(fixture->navigation, fields, nullptr, false));
        fixture->navigation->pushViewController(screen, false);
        // The clock runs before the window is shown, so that the pushed screen has had time to set
        // itself up when the first click comes.
        settle(2.0);
        return showWindow() ? screen : nullptr;
    }

    EDDServiceViewController *openQuestionnaire(const QByteArray &questions)
    {
        auto service = RoutingFixture::service(ServiceType::EDD);
        // The questions must form valid JSON once the quotes are converted, since the parsed model
        // is dereferenced at once and copied into the service's own shared object.
        service->EDDDataModel = std::make_shared<EDDAPIDataModel>(
            *EDDAPIDataModel::fromJson(singleQuoted(questionnaire(questions).constData())));
        RoutingFixture::setServices({ service }, 0);
        auto *screen = qobject_cast<EDDServiceViewController *>(
            EDDServiceBuilder::build(fixture->navigation, &fixture->delegate));
        fixture->navigation->pushViewController(screen, false);
        settle(1.0);
        return showWindow() ? screen : nullptr;
    }

    // Finds the first descendant of the wanted type that a person could click. isVisible alone
    // stays true for a widget scrolled out of its parent's area, so the visible region must be
    // non-empty too. The root itself is not considered, and null comes back when nothing fits.
    template<typename Widget> static Widget *shownChild(QWidget *root)
    {
        for (Widget *child : root->findChildren<Widget *>()) {
            if (child->isVisible() && !child->visibleRegion().isEmpty())
                return child;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<RoutingFixture>();
        // The callback reaches the fixture through this, so the fixture has to exist before it is
        // set.
        X11Input::setIdle([this] { fixture->clock.runDue(); });
        encryptedId = QStringLiteral("enc-1");
        removeConsentScreenEnabled = true;
        isConsentGiven = true;
    }

    void cleanup()
    {
        // The callback is dropped before the fixture it uses is destroyed; in the other order a
        // late idle call would go through an empty pointer. The language is global, so it is reset
        // to keep a direction row from affecting the next test.
        X11Input::setIdle(nullptr);
        fixture.reset();
        selectedLanguage.reset();
    }

    void ocrFieldTakesClickAndTyping()
    {
        QPointer<OCRDataInputViewController> screen = openForm();
        QVERIFY(screen);
        X11Input::picture(screen, QStringLiteral("ocr-form"));
        // Before it has the focus the field shows where it is: its edge is not its inside.
        QVERIFY(!screen->lastNameTxt->hasFocus());
        const QImage shown = screen->lastNameTxt->grab().toImage();
        // Guards the pixel reads below and makes sure edge and middle are distinct points. For a
        // 300 by 40 image they are the middle at (150, 20), the top edge at (150, 0) and the
        // bottom edge at (150, 39).
        QVERIFY(shown.width() > 20 && shown.height() > 10);
        const QColor inside = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        QVERIFY(shown.pixelColor(shown.width() / 2, 0) != inside);
        QVERIFY(shown.pixelColor(shown.width() / 2, shown.height() - 1) != inside);
        QVERIFY2(X11Input::click(screen->lastNameTxt), qPrintable(X11Input::lastError()));
        QVERIFY(screen->lastNameTxt->hasFocus());
        QVERIFY(X11Input::type(QStringLiteral("Lovelace")));
        QCOMPARE(screen->lastNameTxt->text(), QStringLiteral("Lovelace"));
        X11Input::picture(screen, QStringLiteral("ocr-form-typed"));
    }

    void ocrTabOrder_data() { addDirectionRows(); }

    // Tab walks the form's shown fields from the top and comes round again; Shift+Tab goes back.
    void ocrTabOrder()
    {
        QFETCH(QString, direction);
        // Chosen before the form is opened, so that the screen is built in this direction from the
        // start.
        useLanguageOfDirection(direction);
        QPointer<OCRDataInputViewController> screen = openForm();
        QVERIFY(screen);
        X11Input::picture(screen, QStringLiteral("ocr-form-") + direction);
        QVERIFY(X11Input::click(screen->firstNameTxt));
        QVERIFY(screen->firstNameTxt->hasFocus());
        // Four fields, so the fourth Tab must come round to the first name again, where the click
        // began.
        const QList<QWidget *> forward = tabbing(4);
        const QList<QWidget *> expected { screen->lastNameTxt, screen->idNumberTxt, screen->nationalityTxt,
            screen->firstNameTxt };
        QCOMPARE(forward, expected);
        for (QWidget *visited : forward)
            QVERIFY(visited->isVisible() && screen->isAncestorOf(visited));
        // Goes on from the first name, where the forward walk ended, so the first step back wraps
        // to the nationality and the second reaches the document number.
        const QList<QWidget *> backward = tabbing(2, QStringLiteral("shift+Tab"));
        QCOMPARE(backward, (QList<QWidget *> { screen->nationalityTxt, screen->idNumberTxt }));
    }

    void ocrTabReachesEveryField_data() { addDirectionRows(); }

    // A whole form: Tab reaches every field a person sees, in reading order, also those below
    // the view and the two chosen from lists; Shift+Tab walks back the same way.
    void ocrTabReachesEveryField()
    {
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        QPointer<OCRDataInputViewController> screen
            = openForm({ field(InputTypeOCR::firstName), field(InputTypeOCR::lastName), field(InputTypeOCR::middleName),
                field(InputTypeOCR::dod), field(InputTypeOCR::issueData), field(InputTypeOCR::expiryDate),
                field(InputTypeOCR::docNumber), field(InputTypeOCR::gender), field(InputTypeOCR::nationality) });
        QVERIFY(screen);
        // The same order in which the fields were asked for above; the walks below are compared
        // with it in both directions.
        const QList<QWidget *> order { screen->firstNameTxt, screen->lastNameTxt, screen->middleNameTxt, screen->dobTxt,
            screen->issueDateTxt, screen->expiryDateTxt, screen->idNumberTxt, screen->genderTxt,
            screen->nationalityTxt };
        QVERIFY(X11Input::click(screen->firstNameTxt));
        QVERIFY(screen->firstNameTxt->hasFocus());
        // Stops one press short of a full round: with nine fields, eight Tabs end on the
        // nationality. Its visibility has to be checked while it has the focus, before the next
        // Tab moves on and may scroll the form back.
        QList<QWidget *> forward = tabbing(int(order.size()) - 1);
        X11Input::picture(screen, QStringLiteral("ocr-form-tab-last-") + direction);
        QVERIFY(!screen->nationalityTxt->visibleRegion().isEmpty());
        forward += tabbing(1);
        // The start is not recorded, so the expected list is the second to the ninth field
        // followed by the first.
        QCOMPARE(forward, order.mid(1) + order.mid(0, 1));
        // The focus is back on the first name, so nine steps back give the nationality first and
        // the first name last, which is exactly the order reversed.
        QList<QWidget *> backward = tabbing(int(order.size()), QStringLiteral("shift+Tab"));
        QList<QWidget *> reversed(order.rbegin(), order.rend());
        QCOMPARE(backward, reversed);
    }

    // Whether a caret shows in an empty field over a whole blink: a dark stroke inside its
    // border, left of the arrow, in any of the looks taken while the blink runs.
    static bool caretShown(QWidget *field)
    {
        // Leaves out the border and a strip of 40 on the right, whose dark pixels would pass for a
        // caret. A 300 by 40 field is searched from x 6 to 259 and y 6 to 33.
        const QRect inside = field->rect().adjusted(6, 6, -40, -6);
        QElapsedTimer blink;
        blink.start();
        // The body runs before the time is tested, so at least one look is taken even where the
        // flash time is zero.
        do {
            const QImage shown = field->grab().toImage();
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    // The grabbed image can have more pixels than the widget has units on a scaled
                    // display, so the point is converted: x 100 in a field 300 wide is pixel 200
                    // in an image 600 wide.
                    if (qGray(shown.pixel(x * shown.width() / field->width(), y * shown.height() / field->height()))
                        < 96)
                        return true;
                }
            }
            // Runs the event loop between looks, which lets the blink timer fire and the field
            // repaint. With a flash time of 1000 ms the looking goes on for about 1300 ms, a
            // little over one full cycle.
            QTest::qWait(50);
        } while (blink.elapsed() < QApplication::cursorFlashTime() + 300);
        return false;
    }

    void listFieldOpensOnFirstClick_data()
    {
        QTest::addColumn<QString>("list");
        // How often the focus enters and leaves the field before the click that must open the
        // list.
        QTest::addColumn<int>("passes");
        QTest::newRow("gender, focus gone once") << "gender" << 1;
        QTest::newRow("gender, focus gone twice") << "gender" << 2;
        QTest::newRow("nationality, focus gone once") << "nationality" << 1;
        QTest::newRow("nationality, focus gone twice") << "nationality" << 2;
    }

    // A field chosen from a list keeps its arrow, its button and its accessible actions however
    // often the focus has come and gone, shows the focus ring while it has the focus, and a click
    // at its centre opens the list the first time.
    void listFieldOpensOnFirstClick()
    {
        QFETCH(QString, list);
        QFETCH(int, passes);
        QPointer<OCRDataInputViewController> screen
            = openForm({ field(InputTypeOCR::firstName), field(InputTypeOCR::lastName), field(InputTypeOCR::docNumber),
                field(InputTypeOCR::gender), field(InputTypeOCR::nationality) });
        QVERIFY(screen);
        const bool gender = list == QLatin1String("gender");
        TextField *input = gender ? screen->genderTxt : screen->nationalityTxt;
        QPushButton *opener = gender ? screen->genderBtn : screen->nationalityBtn;
        auto *arrow = input->findChild<ImageView *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(arrow && arrow->isVisible() && opener->isVisible());
        // The ring must cover the whole field and also be what is painted: a pixel near the top
        // edge is compared with the mark's colour. Each channel may differ by up to 23, so a red
        // of 100 accepts 77 to 123.
        const auto ringShown = [input] {
            auto *ring = input->findChild<QWidget *>(QStringLiteral("focusMark"), Qt::FindDirectChildrenOnly);
            if (!ring || !ring->isVisible() || ring->geometry() != input->rect())
                return false;
            const QImage shown = input->grab().toImage();
            const QColor edge = shown.pixelColor(shown.width() / 2, 1);
            const QColor mark = KeyboardCover::focusMarkColor();
            return std::abs(edge.red() - mark.red()) < 24 && std::abs(edge.green() - mark.green()) < 24
                && std::abs(edge.blue() - mark.blue()) < 24;
        };

        // Starts outside the list field, so that the focus has to arrive there by Tab.
        QVERIFY(X11Input::click(screen->firstNameTxt));
        for (int pass = 0; pass < passes; ++pass) {
            // Eight presses are a bound, not the expected number: from the first name the gender
            // is three Tabs away and the nationality four. In a second pass both are four away,
            // going round the form. If the bound runs out, the comparison below fails instead of
            // the loop hanging.
            for (int press = 0; press < 8 && QApplication::focusWidget() != input; ++press)
                QVERIFY(X11Input::key(QStringLiteral("Tab")));
            QCOMPARE(QApplication::focusWidget(), input);
            QVERIFY2(ringShown(), qPrintable(QStringLiteral("pass %1").arg(pass)));
            // Chosen, never typed: no caret, and the keys a person types leave the text as it is.
            if (pass == 0) {
                X11Input::picture(screen, QStringLiteral("ocr-form-%1-focused-%2").arg(list).arg(passes));
                const QString before = input->text();
                QVERIFY(X11Input::type(QStringLiteral("xy")));
                QCOMPARE(input->text(), before);
                QVERIFY2(!caretShown(input), qPrintable(list));
            }
            QVERIFY(X11Input::key(QStringLiteral("Tab")));
            QVERIFY(!input->hasFocus());
            QVERIFY2(arrow->isVisible() && opener->isVisible(), qPrintable(QStringLiteral("pass %1").arg(pass)));
        }
        // Asked after the passes, since the point is that the actions are still there once the
        // focus has come and gone.
        QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(input);
        QVERIFY(combo && combo->actionInterface());
        const QStringList actions = combo->actionInterface()->actionNames();
        QVERIFY2(actions.contains(QAccessibleActionInterface::pressAction())
                && actions.contains(QAccessibleActionInterface::showMenuAction()),
            qPrintable(actions.join(QLatin1String(", "))));

        X11Input::picture(screen, QStringLiteral("ocr-form-%1-before-click-%2").arg(list).arg(passes));
        QPointer<DropDown> genderList = screen->genderDropdown;
        // The two lists show differently: the gender drops down within the form, while the
        // nationality leads to a SelectCountry scene recorded by the fixture's builders.
        const auto opened = [&] {
            return gender ? genderList && genderList->isShown()
                          : fixture->builders.scenes().contains(QStringLiteral("SelectCountry"));
        };
        // Shows that the Tabs and typed keys above have not opened the list, so what is seen
        // afterwards comes from the click.
        QVERIFY(!opened());
        QVERIFY2(X11Input::click(input), qPrintable(X11Input::lastError()));
        QVERIFY(stepUntil(
            opened, [this] { fixture->advance(0.05); }, 3000));
    }

    void questionnaireFieldTakesClickAndTyping()
    {
        QPointer<EDDServiceViewController> screen
            = openQuestionnaire("{'unique_key': 'a', 'question_hash_id': 'a-hash', 'question_type': 'text', "
                                "'question_name': 'Employer'}");
        QVERIFY(screen);
        auto *input = shownChild<TextField>(screen->questionnaireTableView);
        QVERIFY(input);
        X11Input::picture(screen, QStringLiteral("questionnaire-text"));
        QVERIFY2(X11Input::click(input), qPrintable(X11Input::lastError()));
        QVERIFY(input->hasFocus());
        QVERIFY(X11Input::type(QStringLiteral("Acme")));
        QCOMPARE(input->text(), QStringLiteral("Acme"));
    }

    void questionnaireTabReachesRowsBelowTheView_data() { addDirectionRows(); }

    // Tab from the first field walks the page's text questions in order, into rows that were
    // below the view when the page opened, and shows each; Shift+Tab walks back up.
    void questionnaireTabReachesRowsBelowTheView()
    {
        QFETCH(QString, direction);
        useLanguageOfDirection(direction);
        QByteArray questions;
        const int count = 14;
        for (int index = 0; index < count; ++index) {
            // No separator goes before the first question. arg replaces each %1 in the text, so
            // index 3 gives k3, h3 and Question 3.
            questions += (index ? ", " : "")
                + QStringLiteral("{'unique_key': 'k%1', 'question_hash_id': 'h%1', 'question_type': 'text', "
                                 "'question_name': 'Question %1'}")
                      .arg(index)
                      .toUtf8();
        }
        QPointer<EDDServiceViewController> screen = openQuestionnaire(questions);
        QVERIFY(screen);
        TableView *table = screen->questionnaireTableView;
        const int firstShown = int(table->visibleCells().size());
        // If the 14 questions fitted in the view, the walk would pass without any scrolling having
        // been tested.
        QVERIFY2(firstShown < count, "the page must reach below the view");
        // Searches the cells now in view, so -1 means that the focus is on nothing, outside the
        // rows or in a row that is not shown.
        const auto rowOf = [table](const QWidget *widget) {
            for (TableViewCell *cell : table->visibleCells()) {
                if (cell->isAncestorOf(widget))
                    return table->indexPathForCell(cell)->row;
            }
            return -1;
        };
        // Compares in the table's content coordinates, where the view starts at the scroll value.
        // The whole row must fit: with rows 80 high, a scroll of 300 and a view 600 high, row 4
        // (320 to 399) counts as shown and row 3 (240 to 319) does not.
        const auto shown = [table](int row) {
            const QRect view(
                0, table->verticalScrollBar()->value(), table->viewport()->width(), table->viewport()->height());
            return view.contains(table->rectForRow({ 0, row }));
        };
        auto *first = qobject_cast<TextField *>(shownChild<TextField>(table->cellForRow({ 0, 0 })));
        QVERIFY(first);
        QVERIFY2(X11Input::click(first), qPrintable(X11Input::lastError()));
        QCOMPARE(rowOf(QApplication::focusWidget()), 0);
        // One Tab per row; checking after each press names the row at which the walk or the
        // scrolling went wrong.
        for (int row = 1; row < count; ++row) {
            QVERIFY(X11Input::key(QStringLiteral("Tab")));
            QCOMPARE(rowOf(QApplication::focusWidget()), row);
            QVERIFY2(shown(row), qPrintable(QString::number(row)));
        }
        X11Input::picture(screen, QStringLiteral("questionnaire-tab-last-") + direction);
        // Shows that the last row's field really takes the keys, beyond merely being reported as
        // focused.
        QVERIFY(X11Input::type(QStringLiteral("End")));
        QCOMPARE(qobject_cast<TextField *>(QApplication::focusWidget())->text(), QStringLiteral("End"));
        // The focus is on row 13, so the first step back must land on row 12 and the last on row
        // 0.
        for (int row = count - 2; row >= 0; --row) {
            QVERIFY(X11Input::key(QStringLiteral("shift+Tab")));
            QCOMPARE(rowOf(QApplication::focusWidget()), row);
            QVERIFY2(shown(row), qPrintable(QString::number(row)));
        }
        X11Input::picture(screen, QStringLiteral("questionnaire-tab-first-") + direction);
    }

    // Dragging the range slider to the right is the slider's: no cancel question.
    void sliderDragRaisesNoAlert()
    {
        QPointer<EDDServiceViewController> screen
            = openQuestionnaire("{'unique_key': 'a', 'question_hash_id': 'a-hash', 'question_type': 'range', "
                                "'question_name': 'Years', 'start_range': 0, 'end_range': 10}");
        QVERIFY(screen);
        auto *slider = shownChild<Slider>(screen->questionnaireTableView);
        QVERIFY(slider);
        const int before = slider->value();
        const int middle = slider->height() / 2;
        // Begins and ends 4 in from the slider's sides so that both points lie on it; for a width
        // of 200 the drag goes from x 4 to x 196 at half height.
        QVERIFY(X11Input::drag(slider, QPoint(4, middle), QPoint(slider->width() - 4, middle), 4, 10));
        // The value may change only once the events and the clock have moved on, so it is awaited.
        // Any difference will do, as the exact end value is not what is tested.
        QVERIFY(stepUntil([&] { return slider->value() != before; }, [this] { fixture->advance(0.05); }));
        // The drag has been the slider's, and nothing has asked to cancel meanwhile.
        settle();
        X11Input::picture(screen, QStringLiteral("questionnaire-slider"));
        QVERIFY(!AlertController::topmost());
    }
};

// The class uses Q_OBJECT inside a source file, so the moc output has to be included here, after
// the class is complete.
NIMBRA_WINDOWED_TEST_MAIN(FormInputTest)
#include "tst_forminput.moc"
