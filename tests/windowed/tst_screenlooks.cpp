/*
 * Opens the phone, code, consent, questionnaire, capture, data check and result screens in a real
 * X11 window and checks their pictures and their accessibility trees, in both reading directions.
 * A data row gives a kind and a direction; useSetup puts the language and the shared globals in
 * place, open builds the matching screen with its service and shows it, and the test then branches
 * on the kind. Pixel checks work on one still picture, using widget rectangles mapped to window
 * coordinates. The screens read shared state such as the current service, so set-up has to come
 * before building, and cleanup clears the chosen language and country after each row.
 */
#include "NimbraPro/core/AppAssetsConfiguration.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/LanguageModel.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/core/VerificationStatusModel.h"
#include "NimbraPro/platform/CameraPermission.h"
#include "NimbraPro/platform/CameraSession.h"
#include "NimbraPro/platform/CameraSource.h"
#include "NimbraPro/platform/ImageView.h"
#include "NimbraPro/platform/SyntheticCameraSource.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewLayer.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/screen/EDDServiceBuilder.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewController.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeViewController.h"
#include "NimbraPro/scenes/flowstart/UserConsentTakingViewController.h"
#include "NimbraPro/scenes/ocr/OCRDataInputBuilder.h"
#include "NimbraPro/scenes/ocr/OCRDataInputViewController.h"
#include "NimbraPro/scenes/outcome/OutcomeArtView.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/outcome/ResultViewController.h"
#include "NimbraPro/scenes/outcome/UserFeedBackBuilder.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/uikit/DropDown.h"
#include "NimbraPro/uikit/LanguageDirection.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "questionnaire/QuestionnaireFixture.h"
#include "support/AccessibleTree.h"
#include "support/KitScreenTest.h"
#include "support/X11Session.h"
#include "windowed/ContactRequests.h"
#include "windowed/WindowedTest.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>
#include <cmath>

using namespace NimbraPro;
using namespace NimbraPro::Testing;

namespace {

// A page with the questions whose looks or names a person meets first: a chosen option, a
// chosen country, a text area and an attachment, worded in the screen's language.
QByteArray looksQuestionnaire(bool arabic)
{
    // Written with single quotes, which open() passes through singleQuoted before parsing. %3
    // stands both as the answer and as the first option's name, so the two match and that option
    // is the chosen one.
    const QString page = QStringLiteral(
        "{'data': {'data': [{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'p1', 'page_title': '%1', "
        "'questions': ["
        "{'unique_key': 'r', 'question_hash_id': 'r', 'question_type': 'radio', 'question_name': '%2', "
        "'answer': '%3', 'options': [{'name': '%3'}, {'name': '%4'}]}, "
        "{'unique_key': 'c', 'question_hash_id': 'c', 'question_type': 'countries_list', 'question_name': '%5', "
        "'answer': '%6', 'iso': 'GB'}, "
        "{'unique_key': 't', 'question_hash_id': 't', 'question_type': 'textarea', 'question_name': '%7'}, "
        "{'unique_key': 'f', 'question_hash_id': 'f', 'question_type': 'file', 'question_name': '%8', "
        "'upload_max_file': 2}]}]}]}}");
    // Both lists need eight words in the order of the placeholders %1 to %8. A shorter list would
    // leave a bare placeholder in the page.
    const QStringList words = arabic ? QStringList { "معلومات عنك", "الوضع الوظيفي", "موظف", "متقاعد", "بلد الميلاد",
        "المملكة المتحدة", "ملاحظات", "كشف الراتب" }
                                     : QStringList { "About you", "Status", "Employed", "Retired", "Country of birth",
                                           "United Kingdom", "Notes", "Payslip" };
    QString filled = page;
    // Each arg() call replaces every occurrence of the lowest placeholder still left, so index 0
    // fills %1 and index 2 fills both places of %3. This holds only while no word itself contains
    // a percent sign followed by a digit.
    for (int index = 0; index < words.size(); ++index)
        filled = filled.arg(words.at(index));
    return filled.toUtf8();
}

QWidget *named(QWidget *root, const char *name)
{
    // Searches at any depth by object name. A null root gives null, so a caller can check the
    // screen and the child with one QVERIFY.
    return root ? root->findChild<QWidget *>(QLatin1String(name)) : nullptr;
}

// The widget's rectangle in its window's picture.
QRect frameIn(const QWidget *widget)
{
    // The result is used directly as pixel coordinates, which needs a picture that starts at the
    // window's top left corner with one pixel to each layout unit.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Whether the rectangle shows something drawn: pixels far from the colour at its corner.
bool showsInk(const QImage &picture, const QRect &rect)
{
    // Cut to the picture, so that no pixel outside it is read; a widget lying wholly outside shows
    // no ink.
    const QRect inside = rect.intersected(picture.rect());
    if (inside.isEmpty())
        return false;
    // The corner pixel stands for the background. In a rounded or padded widget it shows what lies
    // behind the drawing, so the drawing differs from it.
    const QColor ground = picture.pixelColor(inside.topLeft());
    int inked = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            // Sums the differences of the three channels, from 0 to 765. On a white ground a grey
            // of 220 gives 3 x 35 = 105 and counts, while a grey of 230 gives 75 and doesn't.
            if (qAbs(colour.red() - ground.red()) + qAbs(colour.green() - ground.green())
                    + qAbs(colour.blue() - ground.blue())
                > 90)
                ++inked;
        }
    }
    // One to three differing pixels still count as blank.
    return inked >= 4;
}

int lightness(const QImage &picture, QPoint at)
{
    // From 0 for black to 255 for white. The point isn't cut to the picture here, so callers have
    // to pass one that lies inside.
    return picture.pixelColor(at).lightness();
}

// The megabytes a text names ("max. 5 MB", "5 ميغابايت كحد أقصى", "Maximum file size: 5 MB").
QString megabytes(const QString &text)
{
    // Takes the first run of digits and compares it as text: "max. 5 MB" gives "5", and "2.5 MB"
    // would give "2". Without the Unicode option \d matches only the digits 0 to 9. No digits give
    // an empty string.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString plainText(const QLabel *label)
{
    // Markup has to go before megabytes() looks for digits, or a font size in a style would be
    // found before the limit. Only a label set to rich text is converted; one with automatic
    // format comes back as written, tags included.
    QTextDocument document;
    document.setHtml(label->text());
    return label->textFormat() == Qt::RichText ? document.toPlainText() : label->text();
}

} // namespace

// The screens and sheets a person meets around the phone and the questionnaire, in a real
// window, left to right and right to left: what the eye sees (each writes its picture into
// pictures/) and what a screen reader reads.
class ScreenLooksTest : public KitScreenTest
{
    Q_OBJECT

private:
    // Already authorized, so the capture screen needs no permission answer. init() hands out its
    // address for every row, so it has to live as long as the test object.
    FakeCameraPermission m_permission { CameraAuthorization::Authorized };

    // The simulator's set-up (theme, phrases, dialling codes) in the language of the direction.
    void useSetup(const QString &direction)
    {
        // A failing QVERIFY returns from this helper only. The row is marked as failed, but the
        // calling test goes on.
        QVERIFY(applyRealisticSetup(direction == QLatin1String("right")));
        useLanguageOfDirection(direction);
        applyLanguageDirectionAppearance();
        // The phone row expects "+44" in its box, which comes from this country; cleanup() resets
        // it.
        CountryModel britain;
        britain.isoCode = QStringLiteral("gb");
        selectedCountry = britain;
    }

    void useService(const ServiceModelPtr &service)
    {
        // The same service is both the whole list and the current one. Assigning the list drops
        // whatever an earlier call put there.
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;
    }

    void push(ViewController *scene, double seconds = 0.5)
    {
        // Pushed without animation, then given time to lay itself out before anything looks at it.
        window->navigation()->pushViewController(scene, false);
        settle(seconds);
    }

    ViewController *presented(double seconds = 0.5)
    {
        // Waits before asking, because a sheet such as the consent one comes up by itself some
        // time after the screen beneath was pushed.
        settle(seconds);
        return window->navigation()->presentedViewController();
    }

    // Opens `kind` in a new kit window: the screen on top once the window shows, active.
    ViewController *open(const QString &kind, const QString &direction)
    {
        // Assigning a new window destroys the one before it, together with what it owned.
        window = std::make_unique<KitWindow>();
        window->navigation()->setNavigationBarHidden(true);
        // A guarded pointer, because settling runs events that may destroy a screen. A screen that
        // has gone, or a kind that no branch knows, leaves it null, and the caller's
        // QVERIFY(screen) then ends the row.
        QPointer<ViewController> top;
        if (kind == QLatin1String("phone") || kind == QLatin1String("dialling codes")) {
            useService(makeService(ServiceType::phone, 6));
            top = PhoneEmailInputBuilder::build(window->navigation());
            push(top);
            if (top && kind == QLatin1String("dialling codes")) {
                // The picker comes over the phone screen, so the sheet, not the phone screen,
                // becomes the screen under test.
                static_cast<PhoneEmailInputViewController *>(top.data())->viewModel().openCountryCodePicker();
                top = presented(1.0);
            }
        } else if (kind.startsWith(QLatin1String("code")) || kind == QLatin1String("consent")) {
            // The prefix covers "code", "code help" and "code feedback", which all start from the
            // code screen. Consent starts from it as well, with its globals set before the screen
            // is built.
            if (kind == QLatin1String("consent")) {
                // Consent due: it comes over the first screen of the service.
                removeConsentScreenEnabled = false;
                isConsentGiven = false;
                appApiV2BaseURL = QStringLiteral("https://app.example.test/api/v2/");
            }
            useService(makeService(ServiceType::phone, 6));
            // Queued before the screen is built, so that a request sent while it opens already
            // finds a successful answer.
            http.enqueue(json(R"({"error": false})"));
            auto *code = static_cast<VerifyCodeViewController *>(
                VerifyCodeBuilder::build(window->navigation(), QStringLiteral("+447400123456"), nullptr));
            top = code;
            push(code);
            if (top && kind == QLatin1String("code help")) {
                // Help is presented over the pushed code screen, which stays on the navigation
                // stack; whatTheEyeSees later looks for it beneath the sheet.
                code->showHelp();
                top = presented();
            } else if (top && kind == QLatin1String("code feedback")) {
                presentUserFeedBack(window->navigation());
                top = presented();
            } else if (top && kind == QLatin1String("consent")) {
                // Nothing is triggered here: the sheet has to appear on its own, and if none does
                // the row fails for want of a screen.
                top = presented();
            }
        } else if (kind == QLatin1String("questionnaire")) {
            auto service = makeService(ServiceType::EDD, 0);
            // The questions have to be on the service before the screen is built, as the builder
            // is handed neither a service nor a page and can find them only through the shared
            // configuration.
            service->EDDDataModel = std::make_shared<EDDAPIDataModel>(*EDDAPIDataModel::fromJson(
                singleQuoted(looksQuestionnaire(direction == QLatin1String("right")).constData())));
            useService(service);
            top = EDDServiceBuilder::build(window->navigation(), nullptr);
            push(top, 1.0);
        } else if (kind == QLatin1String("capture")) {
            auto service = makeService(ServiceType::document, 0);
            service->verificationDocType = DocumentType::idCard;
            // The mode is given twice, here on the service and again to the builder; the two have
            // to agree.
            service->verificationMode = VerificationModeType::imageOnly;
            useService(service);
            // The maker's footer shows unless the set-up asks for a white label.
            whiteLabelSolutionEnabled = false;
            top = ProofCapturingBuilder::build(window->navigation(), VerificationModeType::imageOnly, nullptr);
            push(top, 1.5);
            // Its instructions come over it by themselves: they go, and the screen shows.
            if (ViewController *sheet = window->navigation()->presentedViewController()) {
                sheet->dismiss(false);
                settle(0.3);
            }
        } else if (kind == QLatin1String("data check")) {
            std::vector<OCRFieldModelPtr> fields;
            // The values the picture check needs: a first name and a nationality, whose text
            // margins are compared, and a date, whose box has its border sampled.
            for (const auto &[type, value] :
                { std::pair { InputTypeOCR::firstName, "Ada" }, std::pair { InputTypeOCR::dod, "1990-01-02" },
                    std::pair { InputTypeOCR::nationality, "British" } }) {
                auto field = std::make_shared<OCRFieldModel>();
                field->type = type;
                field->value = QString::fromUtf8(value);
                fields.push_back(field);
            }
            auto service = makeService(ServiceType::document, 0);
            // The service and the builder are handed the same field objects through shared
            // pointers, so a change to a field is seen through both.
            service->OCRFields = fields;
            useService(service);
            top = OCRDataInputBuilder::build(window->navigation(), fields, nullptr, false);
            push(top, 2.0);
        } else if (kind == QLatin1String("result")) {
            useService(makeService(ServiceType::face, 0));
            auto status = std::make_shared<VerificationStatusModel>();
            status->status = QStringLiteral("verification.accepted");
            top = ResultBuilder::build(window->navigation(), QString(), status, false, std::nullopt, nullptr, nullptr);
            // The longest wait of all kinds, as whatTheEyeSees reads pixels of the result art and
            // needs it fully drawn.
            push(top, 4.0);
        }
        // The window is shown only now, after the screen and any sheet are in place. Null tells
        // the caller that the screen is missing or that the window didn't become active.
        if (!top || !showActive(window->navigation()->window()))
            return nullptr;
        // Lets the window handle the events that showing and activating it brought, before a
        // picture or a click.
        X11Input::pump(100);
        return top;
    }

    static void addRows(std::initializer_list<const char *> kinds)
    {
        // The column names have to match the QFETCH names in the tests, and the columns have to
        // exist before the first row. Each kind gives two rows: nine kinds make eighteen.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("direction");
        for (const char *kind : kinds) {
            QTest::addRow("%s, left to right", kind) << QString(kind) << QStringLiteral("left");
            QTest::addRow("%s, right to left", kind) << QString(kind) << QStringLiteral("right");
        }
    }

    static QImage pictureOf(QWidget *screen, const QString &kind, const QString &direction)
    {
        // Spaces become hyphens in the file name: "code help" with "left" is written as
        // "looks-code-help-left".
        const QString path
            = X11Input::picture(screen, QStringLiteral("looks-%1-%2").arg(QString(kind).replace(' ', '-'), direction));
        // A failed picture comes back as a null image, which the caller checks. Otherwise one
        // fixed opaque format makes the pixel reads alike for all screens.
        return path.isEmpty() ? QImage() : QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // Whether the label's text starts on the side the language reads from.
    static bool startsOnLanguageSide(const QLabel *label, bool rightToLeft)
    {
        // Qt mirrors left and right alignment in a right-to-left layout unless it is marked
        // absolute, so the stored flag alone doesn't tell the side. AlignLeft on a right-to-left
        // label shows as AlignRight, which is what Arabic needs.
        const Qt::Alignment shown = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        return rightToLeft ? (shown & Qt::AlignRight) : (shown & Qt::AlignLeft);
    }

    // Every node a screen reader reaches from `window`, leaving out what is hidden.
    static QList<QAccessibleInterface *> readableNodes(QWidget *window)
    {
        QList<QAccessibleInterface *> nodes;
        QList<QAccessibleInterface *> pending { QAccessible::queryAccessibleInterface(window) };
        // Walks level by level, keeping siblings in order. The cap ends the walk even if a tree
        // leads back into itself.
        while (!pending.isEmpty() && nodes.size() < 20000) {
            QAccessibleInterface *node = pending.takeFirst();
            // An invisible node is dropped before its children are queued, so everything beneath
            // it is left out too.
            if (!node || !node->isValid() || node->state().invisible)
                continue;
            nodes << node;
            for (int index = 0; index < node->childCount(); ++index)
                pending << node->child(index);
        }
        return nodes;
    }

    // The list items below `node`, at any depth.
    static QList<QAccessibleInterface *> itemsUnder(QAccessibleInterface *node, int depth = 0)
    {
        QList<QAccessibleInterface *> items;
        // The null test on the node stands in the loop condition, so recursing into a null child
        // simply gives an empty list. The depth limit reaches items up to eight levels down.
        for (int index = 0; node && depth < 8 && index < node->childCount(); ++index) {
            QAccessibleInterface *child = node->child(index);
            if (child && child->role() == QAccessible::ListItem)
                items << child;
            // Goes on below a child that is itself a list item, so nested items are gathered as
            // well, each after its parent.
            items += itemsUnder(child, depth + 1);
        }
        return items;
    }

private slots:
    // Once for all rows, and before any screen is built, since the code row compares a button's
    // font with a bundled one.
    void initTestCase() { registerBundleFonts(); }

    void init()
    {
        setUpKit();
        // Runs due work on the kit's clock while X11Input waits for the window system, so that the
        // kit's timers go on during real clicks and pictures. setUpKit() comes first because the
        // callback uses the clock.
        X11Input::setIdle([this] { clock->runDue(); });
        AppAssetsConfiguration::loadDefaultImages();
        useStillCardCamera(&m_permission);
        encryptedId = QStringLiteral("enc-looks");
    }

    void cleanup()
    {
        // Taken away before the tear-down, so the callback can't run against a clock that is being
        // taken apart.
        X11Input::setIdle(nullptr);
        tearDownKit();
        dropCamera();
        // These globals outlive a row; left set, the next test would start with this row's
        // language and country.
        selectedLanguage.reset();
        selectedCountry.reset();
    }

    // Each screen as the eye sees it, by what it got wrong before.
    void whatTheEyeSees_data()
    {
        // Every kind here needs a branch in open(). "dialling codes" has no branch of its own in
        // the test, so it is checked only for its direction and for giving a picture.
        addRows({ "phone", "dialling codes", "code", "code help", "code feedback", "questionnaire", "capture",
            "data check", "result" });
    }

    void whatTheEyeSees()
    {
        QFETCH(QString, kind);
        QFETCH(QString, direction);
        const bool rightToLeft = direction == QLatin1String("right");
        useSetup(direction);
        QPointer<ViewController> screen = open(kind, direction);
        QVERIFY(screen);
        QCOMPARE(screen->isRightToLeft(), rightToLeft);
        // Taken once, before any check. Every pixel check below reads this still image, while
        // geometry and text come from the live widgets.
        const QImage picture = pictureOf(screen, kind, direction);
        QVERIFY(!picture.isNull());

        if (kind == QLatin1String("phone")) {
            // The box shows the flag, the dialling code and the arrow, in the reading order.
            QPointer<QLabel> code = screen->findChild<QLabel *>(QStringLiteral("countryCode"));
            QPointer<QWidget> flag = named(screen, "countryFlag");
            QPointer<QWidget> arrow = named(screen, "downArrowIcon");
            QVERIFY(code && flag && arrow);
            QCOMPARE(code->text(), QStringLiteral("+44"));
            // Ink is asked for rather than visibility, because a label whose image failed to load
            // is still visible but blank. The failure message names the part.
            for (QWidget *part : { static_cast<QWidget *>(code.data()), flag.data(), arrow.data() })
                QVERIFY2(showsInk(picture, frameIn(part)), part->objectName().toLatin1());
            const int flagX = frameIn(flag).center().x();
            const int arrowX = frameIn(arrow).center().x();
            QVERIFY(rightToLeft ? flagX > arrowX : flagX < arrowX);
        } else if (kind == QLatin1String("code")) {
            // The change-number button looks like the kit's other secondary buttons.
            auto *code = static_cast<VerifyCodeViewController *>(screen.data());
            QPushButton *cancel = code->cancelButton();
            QVERIFY(cancel->isVisible());
            QCOMPARE(cancel->text(), phraseText(QStringLiteral("2519")));
            QVERIFY(cancel->isFlat());
            QCOMPARE(ViewLayer::of(cancel)->borderWidth(), 1.0);
            // The corners have to be clearly round: a button 48 high needs a radius of at least
            // 12.
            QVERIFY(ViewLayer::of(cancel)->cornerRadius() >= cancel->height() / 4.0);
            QCOMPARE(cancel->font(), bundleFont(QStringLiteral("Exo-Regular"), 18));
        } else if (kind == QLatin1String("code help") || kind == QLatin1String("code feedback")) {
            // The card lies on the screen beneath, dimmed, and its texts start on the language's side.
            QWidget *card = named(screen, "helpView");
            QVERIFY(card);
            const QColor dim = ViewLayer::of(screen)->backgroundColor();
            // An alpha of 0 would mean no dimming, and 255 would hide the screen beneath
            // altogether.
            QVERIFY(dim.alpha() > 0 && dim.alpha() < 255);
            const QRect cardFrame = frameIn(card);
            // A point 40 above the middle of the card's top edge. The card has to start lower than
            // that, or the point falls outside the picture.
            const QPoint outside(cardFrame.center().x(), cardFrame.top() - 40);
            // An undimmed white background would read 255 and fail here.
            QVERIFY(lightness(picture, outside) < 235);
            // Compares a point just inside the card's left edge, at half its height, with the
            // dimmed point: if the dimmed one reads 150, the card has to read at least 166.
            QVERIFY(lightness(picture, QPoint(cardFrame.left() + 8, cardFrame.center().y()))
                > lightness(picture, outside) + 15);
            // The screen beneath still shows: its verify button is there, through the dim.
            auto *beneath = qobject_cast<VerifyCodeViewController *>(window->navigation()->topViewController());
            // The sheet is presented, not pushed, so the navigation's top controller is still the
            // code screen; the cast gives null for any other type.
            QVERIFY(beneath);
            QVERIFY(showsInk(picture, frameIn(beneath->verifyButton())));
            auto *header = screen->findChild<QLabel *>(QStringLiteral("headerLabel"));
            QVERIFY(header && !header->text().isEmpty());
            QVERIFY(startsOnLanguageSide(header, rightToLeft));
        } else if (kind == QLatin1String("questionnaire")) {
            // The attachment row names one limit, in the size of the address screen's note.
            auto *badge = screen->findChild<QLabel *>(QStringLiteral("pdfLabel"));
            auto *note = screen->findChild<QLabel *>(QStringLiteral("maxsizeLabelT"));
            QVERIFY(badge && note);
            // Checked first, because two texts without a number would both give an empty string
            // and pass the comparison below.
            QVERIFY(!megabytes(badge->text()).isEmpty());
            QCOMPARE(megabytes(badge->text()), megabytes(plainText(note)));
            // The hinted heights follow font and text rather than the space the layout gave, so
            // they stand in for the text size, with a tolerance of 3.
            QVERIFY(qAbs(note->sizeHint().height() - badge->sizeHint().height()) <= 3);
        } else if (kind == QLatin1String("capture")) {
            // The footer's wordmark beside its text, and the instructions as a picture, not a "?".
            QPointer<QWidget> logo = named(screen, "poweredByLogo");
            QPointer<QPushButton> instructions = screen->findChild<QPushButton *>(QStringLiteral("instructionsButton"));
            QVERIFY(logo && logo->isVisible() && instructions);
            QVERIFY(showsInk(picture, frameIn(logo)));
            QVERIFY(instructions->text().isEmpty());
            QVERIFY(!instructions->icon().isNull());
            const int textX = frameIn(named(screen, "poweredByLabel")).center().x();
            // The wordmark comes after its text in reading order: on its right in English, on its
            // left in Arabic.
            QVERIFY(rightToLeft ? frameIn(logo).center().x() < textX : frameIn(logo).center().x() > textX);
        } else if (kind == QLatin1String("data check")) {
            // The date's box keeps its whole rounded border (nothing painted over its ends), and
            // the nationality's text starts where the other fields' texts do.
            QPointer<QWidget> box = named(screen, "dobBorderView");
            QVERIFY(box && box->isVisible());
            const QRect frame = frameIn(box);
            // The ends are half circles, so the radius is half the height: a box 48 high has its
            // left circle's centre 24 in from the left edge.
            const double radius = frame.height() / 2.0;
            const int inside = lightness(picture, frame.center());
            int drawn = 0;
            int samples = 0;
            // Round both ends: the left one from 100 to 260 degrees, the right one from -80 to 80.
            for (const auto &[centreX, from] :
                { std::pair { frame.left() + radius, 100 }, std::pair { frame.right() + 1 - radius, -80 } }) {
                // QRect::center() rounds down: rows 0 to 47 give 23, and the added half brings it
                // to the true middle, 23.5. In the list above, right() is the last column inside,
                // hence the added 1.
                const QPointF centre(centreX, frame.center().y() + 0.5);
                // Steps of 10 over 160 degrees give 17 samples an end, 34 in all. The straight top
                // and bottom edges aren't sampled.
                for (int degrees = from; degrees <= from + 160; degrees += 10) {
                    const double angle = qDegreesToRadians(double(degrees));
                    // The sine is negated because y grows downwards in a picture. Stepping 0.7 in
                    // from the edge aims at the border line: with radius 24, 180 degrees lands 0.7
                    // right of the edge and rounds to the second column.
                    const QPointF onBorder = centre + QPointF(std::cos(angle), -std::sin(angle)) * (radius - 0.7);
                    ++samples;
                    if (lightness(picture, onBorder.toPoint()) < inside - 6)
                        ++drawn;
                }
            }
            // Seven eighths of the samples have to be darker than the middle of the box. Of 34
            // that is at least 30, which leaves room for a few points that rounding puts beside
            // the thin line.
            QVERIFY2(drawn * 8 >= samples * 7, qPrintable(QStringLiteral("%1 of %2").arg(drawn).arg(samples)));
            auto *nationality = screen->findChild<QLineEdit *>(QStringLiteral("nationalityTxt"));
            auto *firstName = screen->findChild<QLineEdit *>(QStringLiteral("firstNameTxt"));
            QVERIFY(nationality && firstName);
            QCOMPARE(nationality->textMargins(), firstName->textMargins());
        } else if (kind == QLatin1String("result")) {
            // The tick shows on its disc; Proceed is written as the kit's other primary buttons.
            auto *result = static_cast<ResultViewController *>(screen.data());
            QVERIFY(result->showResultView()->isVisible());
            const QRect art = frameIn(result->resultArtView());
            // Looks one fifth of the art's height below its centre, where the light stroke of the
            // tick crosses the disc. The point is tied to the shape of the drawing and has to move
            // if that changes.
            QVERIFY(lightness(picture, art.center() + QPoint(0, art.height() / 5)) > 200);
            // A fresh button carries the kit's own default font to compare with. QFontInfo reports
            // the weight of the font really in use, so a missing face would show up.
            LoadingButton primary;
            QCOMPARE(QFontInfo(result->proceedButton()->font()).weight(), QFontInfo(primary.font()).weight());
            QCOMPARE(result->proceedButton()->font().pixelSize(), primary.font().pixelSize());
        }
    }

    // What a screen reader meets on each: every control named, in the screen's language, and
    // nothing covered reported as showing.
    void whatAScreenReaderReads_data()
    {
        // Consent is checked only here, and the data check has its own test,
        // dataCheckListsAreOneNodeEach.
        addRows(
            { "consent", "phone", "dialling codes", "code", "code help", "code feedback", "questionnaire", "capture" });
    }

    void whatAScreenReaderReads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, direction);
        useSetup(direction);
        QPointer<ViewController> screen = open(kind, direction);
        QVERIFY(screen);
        // Checks the whole window, not just the top screen, so a screen covered by a sheet is
        // looked at too. The problems are printed one to a line.
        const QStringList problems = accessibleTreeProblems(screen->window());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        // A missing widget or interface gives an empty name, so it fails the comparison with the
        // phrase instead of crashing.
        const auto nameOf = [](QWidget *control) {
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(control);
            return interface ? interface->text(QAccessible::Name) : QString();
        };
        if (kind == QLatin1String("phone")) {
            QCOMPARE(nameOf(named(screen, "hintButton")), phraseText(QStringLiteral("478")));
        } else if (kind == QLatin1String("dialling codes") || kind == QLatin1String("code help")
            || kind == QLatin1String("code feedback")) {
            QCOMPARE(nameOf(named(screen, "crossButton")), phraseText(QStringLiteral("289")));
        } else if (kind == QLatin1String("code")) {
            auto *code = static_cast<VerifyCodeViewController *>(screen.data());
            // The name carries the box's place in the row, and the number passed to box() appears
            // in it unchanged: box(2) ends in " 2/6".
            QCOMPARE(nameOf(code->box(2)), phraseText(QStringLiteral("1196")) + QStringLiteral(" 2/6"));
        } else if (kind == QLatin1String("questionnaire")) {
            QCOMPARE(nameOf(named(screen, "uploadButton")), phraseText(QStringLiteral("2102")));
        } else if (kind == QLatin1String("capture")) {
            QCOMPARE(nameOf(named(screen, "instructionsButton")), phraseText(QStringLiteral("3767")));
        }
        if (kind == QLatin1String("consent")) {
            // The tick box is a check box, named by what it agrees to, that says whether it is ticked.
            auto *consent = qobject_cast<UserConsentTakingViewController *>(screen.data());
            QVERIFY(consent);
            QPointer<QPushButton> box = consent->privacyPolicyClickButton;
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(box);
            // A plain QPushButton would report itself as a push button, so this role has to be
            // provided for the control.
            QCOMPARE(interface->role(), QAccessible::CheckBox);
            QCOMPARE(interface->text(QAccessible::Name), consent->termsAndConditionTextView->toPlainText());
            QVERIFY(interface->state().checkable);
            QVERIFY(!interface->state().checked);
            // A real click through the window system, so the box also has to be reachable by the
            // pointer. The tick arrives through events, hence the wait before the state is read.
            QVERIFY2(X11Input::click(box), qPrintable(X11Input::lastError()));
            QVERIFY(settleUntil([&] { return consent->isCheckBoxTicked(); }));
            QVERIFY(QAccessible::queryAccessibleInterface(box)->state().checked);
        }
        if (kind == QLatin1String("code feedback")) {
            // The reasons are radio buttons that say which one is chosen.
            QPointer<QPushButton> reason = screen->findChild<QPushButton *>(QStringLiteral("optionButton2"));
            QVERIFY(reason);
            QVERIFY2(X11Input::click(reason), qPrintable(X11Input::lastError()));
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(reason);
            QCOMPARE(interface->role(), QAccessible::RadioButton);
            QCOMPARE(interface->text(QAccessible::Name), phraseText(QStringLiteral("3064")));
            QVERIFY(interface->state().checked);
            // Choosing one reason has to leave the others unchosen, as a radio group does.
            QVERIFY(!QAccessible::queryAccessibleInterface(named(screen, "optionButton1"))->state().checked);
        }
    }

    void dataCheckListsAreOneNodeEach_data() { addDirectionRows(); }

    // The data check's gender and nationality each reach a screen reader as one combo box named
    // as its row, whose value is the choice shown and whose items are the choices, in the
    // screen's language; the open gender list's rows are list items too.
    void dataCheckListsAreOneNodeEach()
    {
        QFETCH(QString, direction);
        useSetup(direction);
        const bool arabic = direction == QLatin1String("right");
        // Calling front() on an empty list is undefined, so this comes first. Using an allowed
        // country makes sure that the field's value is among the choices.
        QVERIFY(!allowedCountries.empty());
        const QString country = allowedCountries.front().isoCode.value_or(QString());
        // The "data check" kind of open() has no gender field, so this test makes its own fields
        // and repeats open()'s steps: service, window, build, push, show.
        std::vector<OCRFieldModelPtr> fields;
        for (const auto &[type, value] : { std::pair { InputTypeOCR::firstName, QStringLiteral("Ada") },
                 std::pair { InputTypeOCR::gender, QStringLiteral("F") },
                 std::pair { InputTypeOCR::nationality, country } }) {
            auto field = std::make_shared<OCRFieldModel>();
            field->type = type;
            field->value = value;
            fields.push_back(field);
        }
        auto service = makeService(ServiceType::document, 0);
        service->OCRFields = fields;
        useService(service);
        window = std::make_unique<KitWindow>();
        window->navigation()->setNavigationBarHidden(true);
        QPointer<OCRDataInputViewController> screen = static_cast<OCRDataInputViewController *>(
            OCRDataInputBuilder::build(window->navigation(), fields, nullptr, false));
        push(screen, 2.0);
        QVERIFY(screen && showActive(screen->window()));
        const QStringList problems = accessibleTreeProblems(screen->window());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        // The expected nationality choices, built from the same country table. A country without a
        // phrase has no name to show and is left out.
        QStringList nationalities;
        for (const CountryModel &entry : allowedCountries) {
            if (const QString name = phraseText(entry.phraseID.value_or(QString())); !name.isEmpty())
                nationalities << name;
        }
        QPointer<DropDown> genderList = screen->genderDropdown;
        QVERIFY(genderList);
        // Pairs each field with the choices expected for it, so one loop holds both lists to the
        // same rules.
        const std::pair<TextField *, QStringList> lists[]
            = { { screen->genderTxt, genderList->dataSource() }, { screen->nationalityTxt, nationalities } };
        for (const auto &[field, choices] : lists) {
            const QString title
                = phraseText(field == screen->genderTxt ? QStringLiteral("1124") : QStringLiteral("2115"));
            // An empty value or an empty list would let the comparisons below pass without
            // checking anything.
            QVERIFY(!field->text().isEmpty() && !choices.isEmpty());
            // The nationalities are the service's phrases; the genders are in the host's
            // language, English here.
            const bool arabicChoices = arabic && field == screen->nationalityTxt;
            // isRightToLeft() judges by the first character with a strong direction, which tells
            // the language apart without spelling out the words.
            QCOMPARE(title.isRightToLeft(), arabic);
            QCOMPARE(field->text().isRightToLeft(), arabicChoices);
            QList<QAccessibleInterface *> combos;
            // Gathers all nodes that carry the row's title, leaving out static text because the
            // visible label bears the same words. Exactly one may remain, or a reader would meet
            // the same control twice.
            for (QAccessibleInterface *node : readableNodes(screen->window())) {
                const QAccessible::Role role = node->role();
                if (node->text(QAccessible::Name) == title && role != QAccessible::StaticText)
                    combos << node;
            }
            QCOMPARE(combos.size(), 1);
            QAccessibleInterface *combo = combos.front();
            QCOMPARE(combo->role(), QAccessible::ComboBox);
            // The combo box has to be the text field itself, not a button or another widget of the
            // row.
            QCOMPARE(combo->object(), field);
            QCOMPARE(combo->text(QAccessible::Value), field->text());
            QVERIFY(combo->actionInterface());
            // Without a press action a screen reader would have no way to open the list.
            QVERIFY(combo->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            // The list is still closed here, so the choices have to be reachable as items without
            // opening it.
            const QList<QAccessibleInterface *> items = itemsUnder(combo);
            QStringList texts;
            QStringList selected;
            for (QAccessibleInterface *item : items) {
                texts << item->text(QAccessible::Name);
                if (item->state().selected)
                    selected << item->text(QAccessible::Name);
                QVERIFY(!item->text(QAccessible::Name).isEmpty());
                QCOMPARE(item->text(QAccessible::Name).isRightToLeft(), arabicChoices);
            }
            // Both sides are sorted because only the set of choices matters here, not the order.
            // Sorting keeps duplicates, so a choice listed twice would still be noticed.
            QStringList sortedTexts = texts;
            QStringList sortedChoices = choices;
            sortedTexts.sort();
            sortedChoices.sort();
            QCOMPARE(sortedTexts, sortedChoices);
            // Exactly one item may be selected, and it has to be the value the field shows.
            QCOMPARE(selected, QStringList { field->text() });
        }

        // Open, the gender list's rows are the items a screen reader moves through.
        QVERIFY2(X11Input::click(screen->genderBtn), qPrintable(X11Input::lastError()));
        // Waits until the list is fully opaque as well as shown, so that the nodes aren't read
        // halfway through its appearance.
        QVERIFY(settleUntil([&] { return genderList->isShown() && genderList->alpha() >= 1; }));
        QStringList rows;
        for (QAccessibleInterface *node : readableNodes(screen->window())) {
            // The combo box's own items are list items too and would repeat the rows, so only
            // nodes whose widget lies inside the drop-down are kept. A node without a widget gives
            // null and is passed over.
            if (node->role() != QAccessible::ListItem
                || !genderList->isAncestorOf(qobject_cast<QWidget *>(node->object())))
                continue;
            rows << node->text(QAccessible::Name);
            QVERIFY(node->state().selectable);
            // A row has no children, so its text isn't read a second time from a label inside it.
            QCOMPARE(node->childCount(), 0);
        }
        // Here the order counts as well: the rows have to be met in the order in which the list
        // shows them.
        QCOMPARE(rows, genderList->dataSource());
        QVERIFY(X11Input::key(QStringLiteral("Escape")));
        // Waits for the list to be gone after Escape, which also keeps an open list from reaching
        // the tear-down.
        QVERIFY(settleUntil([&] { return !genderList->isVisible(); }));
    }
};

// The test class is declared in a .cpp with Q_OBJECT, so its generated meta-object code has to be
// included after the class, or the program wouldn't link.
NIMBRA_WINDOWED_TEST_MAIN(ScreenLooksTest)
#include "tst_screenlooks.moc"
