// The simulator's set-up with the questionnaire before the phone service, as the kit reads it.
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/questionnaire/engine/EDDAPIDataModel.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "simulator/FlowScenarios.h"
#include "simulator/QuestionnaireFixtures.h"
#include "simulator/QuestionnaireServices.h"

#include <QtTest>

using namespace NimbraPro;

class QuestionnaireServicesTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetKit(); }
    void cleanup() { resetKit(); }

    void questionnaireThenPhone()
    {
        const QVariantMap reply
            = Sim::FlowScenarios::setupReply(Sim::QuestionnaireServices::questionnaireThenPhone()).toVariantMap();
        const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
        QVERIFY(parts);
        QVERIFY(SetupParser::applyListsPart(*parts));
        const std::vector<ServiceModelPtr> &services = ServicesConfiguration::shared().allServices;
        QCOMPARE(services.size(), size_t(2));
        QCOMPARE(services.at(0)->service, std::optional<ServiceType>(ServiceType::EDD));
        QCOMPARE(services.at(1)->service, std::optional<ServiceType>(ServiceType::phone));
        QVERIFY(services.at(0)->eddIsPost);
        QCOMPARE(ServicesConfiguration::shared().currentService, services.at(0));
        QVERIFY(SetupParser::servicesIncludeQuestionnaire());
    }

    // The picker questions and their countries, as the kit reads them.
    void pickerQuestions()
    {
        const std::optional<EDDAPIDataModel> model
            = EDDAPIDataModel::fromJson(Sim::QuestionnaireFixtures::pickerQuestionsReply());
        QVERIFY(model);
        const QList<QuestionModel> questions = model->data->data->first().pages->first().questions.value();
        QStringList kinds;
        QList<qint64> limits;
        for (const QuestionModel &question : questions) {
            kinds << question.questionType.value_or("?");
            if (question.questionType == "file")
                limits << question.uploadMaxFile.value_or(0);
        }
        QCOMPARE(kinds, QStringList({ "multi_select", "select", "countries_list", "file", "file", "file" }));
        QCOMPARE(limits, QList<qint64>({ 0, 3, 5 }));
        const QList<Option> options = questions.first().options.value();
        QCOMPARE(options.at(0).optionHashID, options.at(1).optionHashID);
        QVERIFY(!options.at(3).optionHashID);

        const QVariantMap reply
            = Sim::FlowScenarios::setupReply(Sim::QuestionnaireServices::pickerCountriesSetup()).toVariantMap();
        const std::optional<SetupParser::SetupParts> parts = SetupParser::applyServicesPart(reply);
        QVERIFY(parts);
        QVERIFY(SetupParser::applyListsPart(*parts));
        QStringList codes;
        for (const CountryModel &country : allowedCountries)
            codes << country.isoCode.value_or("?");
        QCOMPARE(codes.count("pk"), 2);
        QVERIFY(codes.contains("xa") && codes.contains("xe"));
    }
};

QTEST_MAIN(QuestionnaireServicesTest)
#include "tst_questionnaireservices.moc"
