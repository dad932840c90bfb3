#include "EndToEndFixture.h"

#include "NimbraPro/platform/FilePicker.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ScopedInstall.h"
#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/questionnaire/screen/ChoiceTableViewCells.h"
#include "NimbraPro/questionnaire/screen/DateSelectTableViewCell.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewController.h"
#include "NimbraPro/questionnaire/screen/QuestionnaireTableViewCell.h"
#include "NimbraPro/questionnaire/screen/SelectCountryQuestionViewController.h"
#include "NimbraPro/questionnaire/screen/TextViewInputTableViewCell.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "NimbraPro/uikit/NimbraExtendedUIButton.h"
#include "NimbraPro/uikit/StepperView.h"
#include "simulator/QuestionnaireAnswers.h"
#include "simulator/QuestionnaireServices.h"
#include "support/PictureBombs.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace NimbraPro;
using namespace NimbraPro::Testing;
using Endpoint = Sim::ServiceEndpoints::Endpoint;

namespace {

using Answers = QList<std::pair<QString, QString>>;

// The service's realistic questionnaire: the first page answered so that the rules jump to
// the declaration; in the second one, "Yes" shows the role (chosen already) and keeps the
// page on relatives.
// The income shows once the age is given; "Unemployed" hides it again, and its answer goes.
const Answers aboutYou { { "full_name", "Jane Example" }, { "email", "jane@example.io" }, { "age", "16" },
    { "income", "41000.50" }, { "birth_date", "1990-04-02" }, { "employment", "Unemployed" } };
const Answers declaration { { "confirm", "Yes" } };
const Answers publicFunctions { { "is_pep", "Yes" }, { "pep_since", "2015-09-01" } };
const Answers relatives { { "relatives", "None that I know of." } };

// Employed and of age: no jump, and the skip rule passes over the business page. "No" public
// function skips the relatives page.
const Answers employedAdult { { "full_name", "John Example" }, { "email", "john@example.io" }, { "age", "34" },
    { "income", "52000" }, { "birth_date", "1992-11-20" }, { "employment", "Employed" } };
const Answers noPublicFunction { { "is_pep", "No" } };
const QStringList businessQuestions { "sector", "activities", "turnover", "customs_number", "notes" };

// A one-page PDF as a bank statement in the downloads.
QString writeStatement(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    painter.drawText(QRect(0, 0, 800, 200), QStringLiteral("Statement, March"));
    return painter.end() ? path : QString();
}

// No answer: none at all, or an empty text or list.
bool unanswered(const QJsonValue &answer)
{
    return answer.isUndefined() || answer.isNull() || (answer.isString() && answer.toString().isEmpty())
        || (answer.isArray() && answer.toArray().isEmpty());
}

// Every question of the set-data body by its key.
QMap<QString, QJsonObject> questionsIn(const QJsonObject &body)
{
    QMap<QString, QJsonObject> questions;
    for (const QJsonValue &questionnaire : body.value("questionnaire").toArray()) {
        for (const QJsonValue &page : questionnaire.toObject().value("pages").toArray()) {
            for (const QJsonValue &question : page.toObject().value("questions").toArray())
                questions.insert(question.toObject().value("unique_key").toString(), question.toObject());
        }
    }
    return questions;
}

// Every answer of the set-data body by question key.
QMap<QString, QJsonValue> answersIn(const QJsonObject &body)
{
    QMap<QString, QJsonValue> answers;
    const QMap<QString, QJsonObject> questions = questionsIn(body);
    for (auto question = questions.cbegin(); question != questions.cend(); ++question)
        answers.insert(question.key(), question.value().value("answer"));
    return answers;
}

} // namespace

// A questionnaire from the host's call to the next service: the user answers the pages on the
// questionnaire screen, the answers reach the service, and the phone step follows.
class QuestionnaireFlowTest : public QObject
{
    Q_OBJECT

    EndToEndFixture fixture;
    // What the user picks from the downloads, once installed.
    FakeFilePicker files;
    // The page titles the screen showed, in order.
    QStringList pagesShown;

    // The row showing the question `key`, if the table shows it.
    static QuestionTableViewCell *rowOf(EDDServiceViewController *screen, const QString &key)
    {
        TableView *table = screen->questionnaireTableView;
        for (int row = 0; row < table->numberOfRows(0); ++row) {
            auto *cell = qobject_cast<QuestionTableViewCell *>(table->cellForRow({ 0, row }));
            if (cell && cell->questionObjc && cell->questionObjc->uniqueKey == key)
                return cell;
        }
        return nullptr;
    }

    // Answers one question as the user would on its row.
    bool answer(EDDServiceViewController *screen, const QString &key, const QString &value)
    {
        QuestionTableViewCell *cell = nullptr;
        fixture.drive([&] { return (cell = rowOf(screen, key)) != nullptr; }, 2);
        if (!cell) {
            qWarning("no row for %s", qPrintable(key));
            return false;
        }
        if (auto *field = qobject_cast<QuestionnaireTableViewCell *>(cell)) {
            field->inputTextField->replaceAsUser({ 0, int(field->inputTextField->text().size()) }, value);
        } else if (auto *area = qobject_cast<TextViewInputTableViewCell *>(cell)) {
            area->textViewShouldBeginEditing();
            area->inputTextView->setPlainText(value);
        } else if (auto *radio = qobject_cast<RadioButtonsTableViewCell *>(cell)) {
            const QList<Option> options = radio->questionObjc->options.value_or(QList<Option>());
            int index = -1;
            for (int option = 0; option < options.size(); ++option)
                index = options.at(option).name == value ? option : index;
            radio->selectRow(index);
        } else if (auto *date = qobject_cast<DateSelectTableViewCell *>(cell)) {
            date->incorporationDatePickerDoneButtonTapped(QDate::fromString(value, Qt::ISODate));
        } else if (auto *country = qobject_cast<SelectCountryQPickedFilesTableViewCell *>(cell)) {
            country->dropDownButton->click();
            if (!pickCountry(screen, value))
                return false;
        } else if (auto *upload = qobject_cast<FileUploadTableViewCell *>(cell)) {
            // The files picked, one a line.
            files.fixtureFiles = value.split(QLatin1Char('\n'));
            upload->uploadButton->click();
            if (!pickFromDownloads(screen, key))
                return false;
        } else {
            qWarning("no way to answer %s", qPrintable(key));
            return false;
        }
        // The radio commits a moment later, and the rules may reload the table.
        fixture.drive([] { return false; }, 0.5);
        return true;
    }

    // In the country picker the row opened: searches for the country by name and taps its row.
    bool pickCountry(EDDServiceViewController *screen, const QString &name)
    {
        auto *picker = fixture.waitFor<SelectCountryQuestionViewController>(2);
        if (!picker) {
            qWarning("no country picker for %s", qPrintable(name));
            return false;
        }
        QTest::keyClicks(picker->searchTextField, name);
        SelectCountryTableViewCell *found = nullptr;
        fixture.drive(
            [&] {
                TableView *table = picker->countryTableView;
                for (int row = 0; row < table->numberOfRows(0) && !found; ++row) {
                    auto *cell = qobject_cast<SelectCountryTableViewCell *>(table->cellForRow({ 0, row }));
                    found = cell && cell->countryLabel->text() == name ? cell : nullptr;
                }
                return found != nullptr;
            },
            2);
        if (!found) {
            qWarning("no country %s in the picker", qPrintable(name));
            return false;
        }
        found->countrySelectButton->click();
        return fixture.drive([screen] { return EndToEndFixture::top() == screen; }, 2);
    }

    // From the row's "Choose Option" sheet the user takes the downloads, where the fake picker
    // hands over its files; true once the row shows them.
    bool pickFromDownloads(EDDServiceViewController *screen, const QString &key)
    {
        AlertController *sheet = nullptr;
        fixture.drive(
            [&] {
                sheet = qobject_cast<AlertController *>(EndToEndFixture::top());
                return EndToEndFixture::appeared(sheet) && sheet->message() == "Choose Option";
            },
            2);
        if (!sheet || !sheet->triggerAction("Downloads")) {
            qWarning("no sheet to choose the downloads for %s", qPrintable(key));
            return false;
        }
        return fixture.drive(
            [&] {
                auto *row = qobject_cast<FileUploadTableViewCell *>(rowOf(screen, key));
                return EndToEndFixture::top() == screen && row && row->answersArray.size() == files.fixtureFiles.size();
            },
            3);
    }

    // Answers the page on screen, then Next; true once another page or screen shows.
    bool answerPageAndGoOn(EDDServiceViewController *screen, const Answers &answers)
    {
        for (const auto &[key, value] : answers) {
            if (!answer(screen, key, value))
                return false;
        }
        const QString before = screen->pageTitleLabel->text();
        screen->nextButton->click();
        const bool moved = fixture.drive(
            [&] { return EndToEndFixture::top() != screen || screen->pageTitleLabel->text() != before; }, 5);
        if (moved && EndToEndFixture::top() == screen)
            pagesShown.append(screen->pageTitleLabel->text());
        return moved;
    }

    // The host's call with a questionnaire then the phone step, up to the first page.
    EDDServiceViewController *openQuestionnaire()
    {
        fixture.start({ { "reference", EndToEndFixture::Reference }, { "country", "GB" },
            { "questionnaire", QVariantMap {} }, { "phone", QVariantMap {} } });
        if (!fixture.acceptConsent())
            return nullptr;
        auto *screen = fixture.waitFor<EDDServiceViewController>();
        if (!screen || !fixture.drive([screen] { return screen->pageTitleLabel->text() == "About you"; }, 5))
            return nullptr;
        pagesShown = QStringList { screen->pageTitleLabel->text() };
        return screen;
    }

    // The one set-data body the service received, well-formed.
    void takeSubmission(QJsonObject &body)
    {
        QVERIFY2(fixture.drive([this] { return !fixture.bodies(Endpoint::QuestionnaireAnswers).isEmpty(); }, 5),
            fixture.story());
        const QList<QJsonObject> posted = fixture.bodies(Endpoint::QuestionnaireAnswers);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(Sim::QuestionnaireAnswers::problemWith(posted.first(), QLatin1String(Sim::FlowScenarios::EncryptedId)),
            QString());
        body = posted.first();
    }

    // The phone step comes next; the answers went once, and the host hears nothing yet.
    void expectPhoneStepNext()
    {
        auto *phone = fixture.waitFor<PhoneEmailInputViewController>();
        QVERIFY2(phone, fixture.story());
        QVERIFY(phone->viewModel().isPhone());
        QCOMPARE(fixture.bodies(Endpoint::QuestionnaireAnswers).size(), 1);
        // Nobody finished yet: the host hears nothing until the end.
        QVERIFY(fixture.completions->isEmpty());
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init() { fixture.setUp(Sim::QuestionnaireServices::questionnaireThenPhone()); }

    void cleanup()
    {
        fixture.tearDown();
        PrivateFileStore::shared().discard();
    }

    void answeredPagesReachTheServiceAndThePhoneStepFollows()
    {
        EDDServiceViewController *screen = openQuestionnaire();
        QVERIFY2(screen, fixture.story());

        // Next with the page unanswered stays and marks the first missing answer.
        screen->nextButton->click();
        fixture.drive([] { return false; }, 1);
        QCOMPARE(screen->pageTitleLabel->text(), QString("About you"));
        QuestionTableViewCell *fullName = rowOf(screen, "full_name");
        QVERIFY(fullName);
        QVERIFY(!fullName->errorMessageLabel->isHidden());

        QVERIFY2(answerPageAndGoOn(screen, aboutYou), fixture.story());
        // Age 16 jumps over the business and wealth pages.
        QCOMPARE(screen->pageTitleLabel->text(), QString("Declaration"));
        QVERIFY2(answerPageAndGoOn(screen, declaration), fixture.story());
        QCOMPARE(screen->pageTitleLabel->text(), QString("Public functions"));
        QVERIFY2(answerPageAndGoOn(screen, publicFunctions), fixture.story());
        QCOMPARE(screen->pageTitleLabel->text(), QString("Relatives"));
        QVERIFY(fixture.drive([screen] { return screen->nextButton->text() == "Submit"; }, 2));
        QVERIFY(fixture.bodies(Endpoint::QuestionnaireAnswers).isEmpty());
        QVERIFY2(answerPageAndGoOn(screen, relatives), fixture.story());
        QCOMPARE(pagesShown, QStringList({ "About you", "Declaration", "Public functions", "Relatives" }));

        QJsonObject body;
        takeSubmission(body);
        if (QTest::currentTestFailed())
            return;
        const QMap<QString, QJsonValue> answers = answersIn(body);
        for (const auto &[key, value] : aboutYou + declaration + publicFunctions + relatives) {
            if (key != "income")
                QCOMPARE(answers.value(key).toString(), value);
        }
        QVERIFY(answers.contains("income"));
        QVERIFY(answers.value("income").isUndefined());
        // The role chosen before goes as its option's hash.
        QCOMPARE(answers.value("pep_role").toArray(), QJsonArray { "opt-r-2" });
        expectPhoneStepNext();
    }

    // No jump this time: the skip rules pass over the business and relatives pages, and the
    // wealth page takes a country from the picker and a statement from the downloads.
    void skippedPagesStayUnansweredAndPickedFilesGoAsData()
    {
        ScopedInstall<FilePicker> installFiles(&files);
        QTemporaryDir downloads;
        const QString statement = writeStatement(downloads.filePath("statement.pdf"));
        QVERIFY(!statement.isEmpty());
        const Answers wealth { { "residence", "United Arab Emirates" }, { "statements", statement } };

        EDDServiceViewController *screen = openQuestionnaire();
        QVERIFY2(screen, fixture.story());
        QVERIFY2(answerPageAndGoOn(screen, employedAdult), fixture.story());
        QCOMPARE(screen->pageTitleLabel->text(), QString("Your wealth"));
        QVERIFY2(answerPageAndGoOn(screen, wealth), fixture.story());
        QVERIFY2(answerPageAndGoOn(screen, declaration), fixture.story());
        // "No" was the service's answer already: the relatives page is out from the start.
        QCOMPARE(screen->pageTitleLabel->text(), QString("Public functions"));
        QVERIFY(fixture.drive([screen] { return screen->nextButton->text() == "Submit"; }, 2));
        QVERIFY(fixture.bodies(Endpoint::QuestionnaireAnswers).isEmpty());
        QVERIFY2(answerPageAndGoOn(screen, noPublicFunction), fixture.story());
        QCOMPARE(pagesShown, QStringList({ "About you", "Your wealth", "Declaration", "Public functions" }));
        QCOMPARE(files.requests.size(), 1);

        QJsonObject body;
        takeSubmission(body);
        if (QTest::currentTestFailed())
            return;
        const QMap<QString, QJsonValue> answers = answersIn(body);
        for (const auto &[key, value] : employedAdult + declaration + noPublicFunction)
            QCOMPARE(answers.value(key).toString(), value);
        QCOMPARE(answers.value("residence").toString(), QString("United Arab Emirates"));
        QCOMPARE(questionsIn(body).value("residence").value("iso").toString(), QString("ae"));
        // The statement goes as the PDF itself, re-written page by page, not as the file's name.
        const QJsonArray sent = answers.value("statements").toArray();
        QCOMPARE(sent.size(), 1);
        const QString prefix = "data:application/pdf;base64,";
        QVERIFY(sent.first().toString().startsWith(prefix));
        const QByteArray::FromBase64Result pdf = QByteArray::fromBase64Encoding(
            sent.first().toString().mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(pdf);
        const std::optional<QString> received = PrivateFileStore::shared().importData(pdf.decoded, "pdf");
        QVERIFY(received);
        QCOMPARE(PdfTools::pageCount(*received), 1);
        // No public function: the role chosen before is hidden, and its answer goes.
        QVERIFY(answers.value("pep_role").isArray());
        QVERIFY(answers.value("pep_role").toArray().isEmpty());
        // The pages passed over go as the service gave them: without answers.
        for (const QString &key : businessQuestions + QStringList { "relatives" }) {
            QVERIFY2(answers.contains(key), qPrintable(key));
            QVERIFY2(unanswered(answers.value(key)), qPrintable(key));
        }
        expectPhoneStepNext();
    }

    // The person confirms Cancel while the answers, with three statements attached, are on their
    // way: over a slow link, or whole and waiting for the service's reply. The upload ends there
    // (over the slow link the service gets no more of the body than was on its way as they
    // confirmed, never the rest), nothing follows, and the host hears once that the verification
    // was cancelled.
    void cancelDuringTheUploadEndsIt_data()
    {
        QTest::addColumn<bool>("slowLink");
        QTest::newRow("the body on its way over a slow link") << true;
        QTest::newRow("the reply on its way") << false;
    }

    void cancelDuringTheUploadEndsIt()
    {
        QFETCH(bool, slowLink);
        constexpr qint64 Pace = 256 * 1024;
        ScopedInstall<FilePicker> installFiles(&files);
        QTemporaryDir downloads;
        QStringList statements;
        for (quint32 index = 1; index <= 3; ++index) {
            // Just under the 5 MB a file may have, and nothing a re-write packs.
            const QByteArray pdf = PictureBombs::pdfOfRandomDrawing(4900000, index);
            QFile file(downloads.filePath(QStringLiteral("statement-%1.pdf").arg(index)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
            statements.append(file.fileName());
        }
        Sim::HttpServer &http = fixture.simulator.httpServer();
        const auto restore = qScopeGuard([&http] {
            http.setBodyPace(0, 0);
            http.setHolding(false);
            http.setHoldFilter({});
        });

        EDDServiceViewController *screen = openQuestionnaire();
        QVERIFY2(screen, fixture.story());
        QVERIFY2(answerPageAndGoOn(screen, employedAdult), fixture.story());
        QVERIFY2(answerPageAndGoOn(
                     screen, { { "residence", "United Arab Emirates" }, { "statements", statements.join('\n') } }),
            fixture.story());
        QVERIFY2(answerPageAndGoOn(screen, declaration), fixture.story());
        QVERIFY(fixture.drive([screen] { return screen->nextButton->text() == "Submit"; }, 2));
        for (const auto &[key, value] : noPublicFunction)
            QVERIFY(answer(screen, key, value));

        const auto uploads
            = [&http] { return http.uploads(Sim::ServiceEndpoints::pathPattern(Endpoint::QuestionnaireAnswers)); };
        if (slowLink) {
            http.setBodyPace(Pace, 100);
        } else {
            http.setHoldFilter([](const Sim::Request &request) { return request.path.endsWith("/set-data"); });
            http.setHolding(true);
        }
        screen->nextButton->click();
        if (slowLink) {
            // The kit's network thread fills the link in real time, however fast the test's clock
            // runs: each step of the pace gives it a moment.
            const auto onItsWay = [&] { return !uploads().isEmpty() && uploads().first().bodyBytesRead >= 4 * Pace; };
            for (int step = 0; step < 300 && !onItsWay(); ++step) {
                QTest::qWait(20);
                fixture.drive(onItsWay, 0.1);
            }
            QVERIFY2(onItsWay(), fixture.story());
        } else
            QVERIFY2(fixture.drive([&] { return http.heldCount() == 1; }), fixture.story());
        // The link stalls as they go back to cancel: what the service reads of the body after
        // that was on its way then.
        http.setBodiesStalled(true);
        const qint64 readAtCancel = slowLink ? uploads().first().bodyBytesRead : 0;
        const qint64 receivableAtCancel = http.bodyBytesReceivable();
        const StepperView *stepper = screen->findChild<StepperView *>();
        QVERIFY(stepper && stepper->backButton);
        stepper->backButton->click();
        AlertController *question = fixture.waitForAlert(QStringLiteral("Cancel Verification"), 5);
        QVERIFY2(question, fixture.story());
        std::optional<HttpResponse::Error> endedAs;
        fixture.http->setEnded([&](const QString &path, const HttpResponse &response) {
            if (path == Sim::ServiceEndpoints::pathPattern(Endpoint::QuestionnaireAnswers))
                endedAs = response.error;
        });
        QVERIFY(question->triggerAction(QStringLiteral("Confirm")));
        // The kit ends its request, and with it the connection, where a reply then goes nowhere.
        QVERIFY2(fixture.drive([&] { return endedAs && (slowLink || http.heldCount() == 0); }, 5), fixture.story());
        fixture.http->setEnded({});
        QCOMPARE(*endedAs, HttpResponse::Error::Cancelled);
        http.setBodiesStalled(false);
        http.setHolding(false);
        QVERIFY2(fixture.driveToEnd(), fixture.story());

        QCOMPARE(fixture.completions->size(), 1);
        QCOMPARE(fixture.completions->first().value("event").toString(), QString("verification.cancelled"));
        QVERIFY2(!fixture.screensSeen.contains("PhoneEmailInputViewController"), fixture.story());
        if (!slowLink)
            return;
        // Not sent again, nor whole.
        QCOMPARE(uploads().size(), 1);
        const Sim::HttpServer::Upload cut = uploads().first();
        QVERIFY(cut.cut);
        QVERIFY(fixture.bodies(Endpoint::QuestionnaireAnswers).isEmpty());
        // What the service's socket could take in, and what the kit's side could still send then.
        const qint64 onTheirWay = receivableAtCancel + largestTcpSendBacklog();
        // Far more than what could be on its way: the rest was the kit's to send or not.
        QVERIFY(onTheirWay > receivableAtCancel && cut.contentLength > readAtCancel + onTheirWay);
        QVERIFY2(cut.bodyBytesRead - readAtCancel <= onTheirWay,
            qPrintable(QStringLiteral("%1 bytes read after the cancel, at most %2 on their way then")
                           .arg(cut.bodyBytesRead - readAtCancel)
                           .arg(onTheirWay)));
    }
};

QTEST_MAIN(QuestionnaireFlowTest)
#include "tst_questionnaireflow.moc"
