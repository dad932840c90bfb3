#include "EndToEndFixture.h"

#include "NimbraPro/platform/TableView.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/platform/ViewProperties.h"
#include "NimbraPro/questionnaire/screen/ChoiceTableViewCells.h"
#include "NimbraPro/questionnaire/screen/DateSelectTableViewCell.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewController.h"
#include "NimbraPro/questionnaire/screen/QuestionAirTableViewCell.h"
#include "NimbraPro/questionnaire/screen/TextViewInputTableViewCell.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputViewController.h"
#include "NimbraPro/uikit/LoadingButton.h"
#include "simulator/QuestionnaireAnswers.h"
#include "simulator/QuestionnaireServices.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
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

// Every answer of the set-data body by question key.
QMap<QString, QJsonValue> answersIn(const QJsonObject &body)
{
    QMap<QString, QJsonValue> answers;
    for (const QJsonValue &questionnaire : body.value("questionnaire").toArray()) {
        for (const QJsonValue &page : questionnaire.toObject().value("pages").toArray()) {
            for (const QJsonValue &question : page.toObject().value("questions").toArray())
                answers.insert(question.toObject().value("unique_key").toString(), question.toObject().value("answer"));
        }
    }
    return answers;
}

} // namespace

// A questionnaire from the host's call to the next service: the user answers the pages on the
// questionnaire screen, the answers reach the service, and the phone step follows.
class QuestionnaireFlowTest : public QObject
{
    Q_OBJECT

    EndToEndFixture fixture;

    // The row showing the question `key`, if the table shows it.
    static QuestionTableViewCell *rowOf(EDDServiceViewController *screen, const QString &key)
    {
        TableView *table = screen->questionairTableView;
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
        if (auto *field = qobject_cast<QuestionAirTableViewCell *>(cell)) {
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
        } else {
            qWarning("no way to answer %s", qPrintable(key));
            return false;
        }
        // The radio commits a moment later, and the rules may reload the table.
        fixture.drive([] { return false; }, 0.5);
        return true;
    }

    // Answers the page on screen, then Next; true once another page or screen shows.
    bool answerPageAndGoOn(EDDServiceViewController *screen, const Answers &answers)
    {
        for (const auto &[key, value] : answers) {
            if (!answer(screen, key, value))
                return false;
        }
        const QString before = screen->pageTitleLable->text();
        screen->nextButton->click();
        return fixture.drive(
            [&] { return EndToEndFixture::top() != screen || screen->pageTitleLable->text() != before; }, 5);
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.started, qPrintable(fixture.startError)); }

    void init() { fixture.setUp(Sim::QuestionnaireServices::questionnaireThenPhone()); }

    void cleanup() { fixture.tearDown(); }

    void answeredPagesReachTheServiceAndThePhoneStepFollows()
    {
        fixture.start({ { "reference", EndToEndFixture::Reference }, { "country", "GB" },
            { "questionnaire", QVariantMap {} }, { "phone", QVariantMap {} } });
        QVERIFY2(fixture.acceptConsent(), fixture.story());
        auto *screen = fixture.waitFor<EDDServiceViewController>();
        QVERIFY2(screen, fixture.story());
        QVERIFY(fixture.drive([screen] { return screen->pageTitleLable->text() == "About you"; }, 5));

        // Next with the page unanswered stays and marks the first missing answer.
        screen->nextButton->click();
        fixture.drive([] { return false; }, 1);
        QCOMPARE(screen->pageTitleLable->text(), QString("About you"));
        QuestionTableViewCell *fullName = rowOf(screen, "full_name");
        QVERIFY(fullName);
        QVERIFY(!fullName->errorMessageLabel->isHidden());

        QVERIFY2(answerPageAndGoOn(screen, aboutYou), fixture.story());
        // Age 16 jumps over the business and wealth pages.
        QCOMPARE(screen->pageTitleLable->text(), QString("Declaration"));
        QVERIFY2(answerPageAndGoOn(screen, declaration), fixture.story());
        QCOMPARE(screen->pageTitleLable->text(), QString("Public functions"));
        QVERIFY2(answerPageAndGoOn(screen, publicFunctions), fixture.story());
        QCOMPARE(screen->pageTitleLable->text(), QString("Relatives"));
        QVERIFY(fixture.drive([screen] { return screen->nextButton->text() == "Submit"; }, 2));
        QVERIFY(fixture.bodies(Endpoint::QuestionnaireAnswers).isEmpty());
        QVERIFY2(answerPageAndGoOn(screen, relatives), fixture.story());

        QVERIFY2(fixture.drive([this] { return !fixture.bodies(Endpoint::QuestionnaireAnswers).isEmpty(); }, 5),
            fixture.story());
        const QList<QJsonObject> posted = fixture.bodies(Endpoint::QuestionnaireAnswers);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(Sim::QuestionnaireAnswers::problemWith(posted.first(), QLatin1String(Sim::FlowScenarios::EncryptedId)),
            QString());
        const QMap<QString, QJsonValue> answers = answersIn(posted.first());
        for (const auto &[key, value] : aboutYou + declaration + publicFunctions + relatives) {
            if (key != "income")
                QCOMPARE(answers.value(key).toString(), value);
        }
        QVERIFY(answers.contains("income"));
        QVERIFY(answers.value("income").isUndefined());
        // The role chosen before goes as its option's hash.
        QCOMPARE(answers.value("pep_role").toArray(), QJsonArray { "opt-r-2" });

        auto *phone = fixture.waitFor<PhoneEmailInputViewController>();
        QVERIFY2(phone, fixture.story());
        QVERIFY(phone->viewModel().isPhone());
        QCOMPARE(fixture.bodies(Endpoint::QuestionnaireAnswers).size(), 1);
        // Nobody finished yet: the host hears nothing until the end.
        QVERIFY(fixture.completions->isEmpty());
    }
};

QTEST_MAIN(QuestionnaireFlowTest)
#include "tst_questionnaireflow.moc"
