// The set-up stores the questionnaire reply through the engine's strict decoder.
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/questionnaire/engine/PageRulesManager.h"
#include "NimbraPro/questionnaire/engine/QuestionnaireState.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"

#include "simulator/QuestionnaireFixtures.h"

#include <QtTest>

using namespace NimbraPro;

// Tests the two steps of SetupParser apart: decoding turns bytes into a QVariant, storing checks
// that value and puts the model on a service. Qt Test runs init and cleanup around each test and
// each data row, so every row starts from the same two services.
class SetupHookTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        SetupParser::setQuestionnaireModelFactory(
            [](const QByteArray &body, QString *error) { return EDDAPIDataModel::sharedFromJson(body, error); });
        auto questionnaire = std::make_shared<ServiceModel>();
        questionnaire->key = "questionnaire";
        questionnaire->service = ServiceType::EDD;
        // The questionnaire stands second, behind a default-made service, so a reply stored on the
        // first entry would be noticed.
        ServicesConfiguration::shared().allServices = { std::make_shared<ServiceModel>(), questionnaire };
    }

    void cleanup() { resetKit(); }

    void theReplyIsDecodedFromItsBytes()
    {
        const QByteArray body = Sim::QuestionnaireFixtures::realisticReply();
        const std::optional<QVariant> reply = SetupParser::decodeQuestionnaireReply(body, nullptr);
        QVERIFY(reply);
        QVERIFY(SetupParser::storeQuestionnaireReply(*reply));
        const std::shared_ptr<EDDAPIDataModel> stored = ServicesConfiguration::shared().allServices.at(1)->EDDDataModel;
        QVERIFY(stored);
        // Compared by value with a model read straight from the same bytes: the detour through
        // QVariant must not change a field.
        QCOMPARE(*stored, *EDDAPIDataModel::fromJson(body));
        QVERIFY(!ServicesConfiguration::shared().allServices.at(0)->EDDDataModel);
    }

    void aReplyThatBreaksTheRulesIsNotStored_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The first two rows are well-formed objects with one value of the wrong type; the last
        // has the right types but reports an error.
        QTest::newRow("fraction for a whole number") << QByteArray(R"({"error": false, "data": {"kyi_request": 1.5}})");
        QTest::newRow("number for a text") << QByteArray(R"({"error": false, "data": {"version": 3}})");
        QTest::newRow("error reply") << QByteArray(R"({"error": true, "message": "none"})");
    }

    void aReplyThatBreaksTheRulesIsNotStored()
    {
        QFETCH(QByteArray, body);
        const std::optional<QVariant> reply = SetupParser::decodeQuestionnaireReply(body, nullptr);
        // Decoding accepts all three rows, so the refusal has to come from storing.
        QVERIFY(reply);
        // Only the error reply contains the text "true". The other two must log a conversion
        // warning, and it has to be announced before the call; Qt Test fails the test if the
        // message never comes.
        if (!body.contains("true"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error converting NSDictionary to model: Expected"));
        QVERIFY(!SetupParser::storeQuestionnaireReply(*reply));
        QVERIFY(!ServicesConfiguration::shared().allServices.at(1)->EDDDataModel);
    }

    void theTeardownEndsTheBookkeeping()
    {
        const auto fill = [] {
            PageRulesManager::shared().addHiddenQuestions("p-about", { QuestionMaintainListModel() });
            PageRulesManager::shared().isValidationCheck = true;
        };
        fill();
        // As the entry installs it for every verification.
        setVerificationTeardownHook(resetQuestionnaireState);
        resetVerificationState();
        QVERIFY(PageRulesManager::shared().pageHideShowLists.isEmpty());
        QVERIFY(!PageRulesManager::shared().isValidationCheck);
        // Filled again because the first reset left nothing for resetKit to clear.
        fill();
        resetKit();
        QVERIFY(PageRulesManager::shared().pageHideShowLists.isEmpty());
    }

    void noJsonObjectIsNoReply()
    {
        QString error;
        // Valid JSON, but an array: the result is empty and the reason is in error.
        QVERIFY(!SetupParser::decodeQuestionnaireReply("[1]", &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SetupHookTest)
#include "tst_setuphook.moc"
