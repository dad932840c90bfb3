// The questionnaire submitted to the simulated service: the body it checks, the replies that
// end the service or keep the user on the last page, and the next service.
#include "QuestionnaireFixture.h"
#include "core/RoutingFixture.h"
#include "server/ServerFixture.h"
#include "simulator/ReplyFaults.h"
#include "support/PictureBombs.h"
#include "support/TestSupport.h"

#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfHelperProtocol.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/questionnaire/screen/EDDServiceViewModelImpl.h"
#include "NimbraPro/scenes/flowstart/VerificationTeardown.h"

#include <QBuffer>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <QtTest>

using namespace NimbraPro;
using Endpoint = NimbraPro::Sim::ServiceEndpoints::Endpoint;

namespace {

// A questionnaire of one page: a select, a multi-select, a file and a slider question.
#define NIMBRA_FIRST_QUESTIONNAIRE \
    "{'questionnaire_hash': 'q1', 'pages': [{'page_unique_key': 'A', 'questions': [" \
    "{'unique_key': 'sel', 'question_hash_id': 'sel', 'question_type': 'select', 'options': [" \
    " {'name': 'One', 'option_hash_id': 'h1'}, {'name': 'Two', 'option_hash_id': 'h2'}]}," \
    "{'unique_key': 'multi', 'question_hash_id': 'multi', 'question_type': 'multi_select', 'options': [" \
    " {'name': 'One', 'option_hash_id': 'h1'}, {'name': 'Two', 'option_hash_id': 'h2'}]}," \
    "{'unique_key': 'files', 'question_hash_id': 'files', 'question_type': 'file'}," \
    "{'unique_key': 'other', 'question_hash_id': 'other', 'question_type': 'slider', 'answer': 'delivered'}]}]}"

const char *Questionnaire = "{'error': false, 'data': {'data': [" NIMBRA_FIRST_QUESTIONNAIRE "]}}";

// The same, then a second questionnaire with a file question of its own.
const char *TwoQuestionnaires = "{'error': false, 'data': {'data': [" NIMBRA_FIRST_QUESTIONNAIRE ","
                                "{'questionnaire_hash': 'q2', 'pages': [{'page_unique_key': 'B', 'questions': ["
                                "{'unique_key': 'more', 'question_hash_id': 'more', 'question_type': 'file'}]}]}]}}";
#undef NIMBRA_FIRST_QUESTIONNAIRE

QByteArray twoPagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, 300, 300), Qt::red);
    writer.newPage();
    painter.fillRect(QRect(0, 0, 300, 300), Qt::green);
    painter.end();
    return bytes;
}

QByteArray littleEndianNumber(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray helperMessage(PdfHelperProtocol::Answer kind, const QByteArray &payload, quint32 length)
{
    return littleEndianNumber(quint32(kind)) + littleEndianNumber(length) + payload;
}

// A shell script in the helper's place: it writes `told` (answers), then runs `then`.
QString helperScript(const QTemporaryDir &folder, const QString &name, const QByteArray &told, const QByteArray &then)
{
    QFile answers(folder.filePath(name + ".out"));
    if (!answers.open(QIODevice::WriteOnly) || answers.write(told) != told.size())
        return {};
    answers.close();
    QFile script(folder.filePath(name));
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\ncat '" + QFile::encodeName(answers.fileName()) + "'\n" + then + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script.fileName();
}

Option submissionOption(const QString &name, const QString &hash)
{
    Option result;
    result.name = name;
    result.optionHashID = hash;
    return result;
}

} // namespace

class QuestionnaireSubmissionTest : public QObject
{
    Q_OBJECT

    ServerFixture server;
    std::unique_ptr<Testing::VirtualClock> clock;
    std::unique_ptr<RecordingBuilders> builders;
    std::optional<ScopedInstall<RoutingSceneBuilders>> installBuilders;
    ViewController *root = nullptr;
    NavigationController *navigation = nullptr;
    std::unique_ptr<EDDServiceViewModelImpl> viewModel;
    std::vector<ServiceModelPtr> services;
    QStringList outputs;

    // Services `kinds` with the first current; every questionnaire shares one model, as the set-up stores it.
    void startServices(const QList<ServiceType> &kinds, const char *questionnaire = Questionnaire)
    {
        auto model
            = std::make_shared<EDDAPIDataModel>(*EDDAPIDataModel::fromJson(Testing::singleQuoted(questionnaire)));
        services.clear();
        for (int index = 0; index < kinds.size(); ++index) {
            ServiceModelPtr service
                = RoutingFixture::service(kinds.at(index), serviceKey(kinds.at(index)) + QString::number(index));
            if (kinds.at(index) == ServiceType::EDD)
                service->EDDDataModel = model;
            services.push_back(service);
        }
        RoutingFixture::setServices(services, 0);
        viewModel = std::make_unique<EDDServiceViewModelImpl>(std::make_unique<EDDServiceRouter>(navigation));
        // Only the submission's outputs are of interest here.
        viewModel->output = [this](const EDDServiceOutputValue &value) {
            if (const QString name = submissionOutput(value); !name.isEmpty())
                outputs << name;
        };
        viewModel->loadQuestionnaire();
        clock->advance(0.5);
    }

    static QString submissionOutput(const EDDServiceOutputValue &value)
    {
        if (const auto *loader = std::get_if<EDDServiceOutput::ShowLoader>(&value))
            return loader->value ? "ShowLoader(true)" : "ShowLoader(false)";
        if (std::holds_alternative<EDDServiceOutput::SubmissionFailed>(value))
            return "SubmissionFailed";
        return QString();
    }

    // Answers the page: "One" and "Two" chosen in both choice questions, a gallery image and a
    // PDF of the private store attached.
    void answer()
    {
        QList<QuestionModel> questions = *viewModel->questionsList();
        for (QuestionModel &question : questions) {
            if (question.uniqueKey == "sel" || question.uniqueKey == "multi") {
                question.selectedOptions
                    = QList<Option> { submissionOption("One", "h1"), submissionOption("Two", "h2") };
                viewModel->applySelectedOptions(question);
            }
        }
        clock->advance(0.5);
        const std::optional<QString> stored = PrivateFileStore::shared().importData(twoPagePdf(), "pdf");
        QVERIFY(stored);
        QuestionModel files = viewModel->questionsList()->at(2);
        files.answer = Answer::stringArray(
            { "data:image/png;base64,/9j/4AAQSkZJRg==", QUrl::fromLocalFile(*stored).toString() });
        viewModel->updateAnswer(files, true, false);
    }

    // The submission's outputs, and the attachment a failed one names.
    void watchRefusal(std::optional<PageRulesManager::RefusedAttachment> &refused)
    {
        viewModel->output = [this, &refused](const EDDServiceOutputValue &value) {
            if (const auto *failed = std::get_if<EDDServiceOutput::SubmissionFailed>(&value))
                refused = failed->attachment;
            if (const QString name = submissionOutput(value); !name.isEmpty())
                outputs << name;
        };
    }

    bool waitFor(const std::function<bool()> &condition)
    {
        for (int round = 0; round < 1000; ++round) {
            if (condition())
                return true;
            QTest::qWait(5);
            clock->advance(0.05);
        }
        // A busy machine may have the kit's work still on its way: real time only from here, the
        // clock left where it is, so no deadline of the kit's is moved by the wait.
        return QTest::qWaitFor(condition, 60000);
    }

    QList<Sim::Request> posted() const { return server.simulator.requests(); }

private slots:
    void init()
    {
        QVERIFY2(server.started, qPrintable(server.startError));
        server.setUp();
        isConsentGiven = true; // what is sent here goes after the person's consent
        clock = std::make_unique<Testing::VirtualClock>();
        builders = std::make_unique<RecordingBuilders>();
        installBuilders.emplace(builders.get());
        root = new ViewController;
        navigation = new NavigationController(root);
        encryptedId = server.endpoints->encryptedId();
        outputs.clear();
    }

    void cleanup()
    {
        viewModel.reset();
        delete navigation;
        installBuilders.reset();
        builders.reset();
        clock.reset();
        // Each test judges its documents afresh.
        PdfHelper::setProgram({});
        PdfHelper::setLimits({});
        PdfHelper::stopAll();
        PrivateFileStore::shared().discard();
        server.tearDown();
    }

    void bodyTheServiceAccepts()
    {
        startServices({ ServiceType::EDD, ServiceType::phone });
        answer();
        viewModel->goToNextPage();
        QVERIFY(waitFor([&] { return !builders->built.isEmpty(); }));
        QCOMPARE(builders->scenes(), QStringList { "PhoneEmailInput" });
        QCOMPARE(outputs, (QStringList { "ShowLoader(true)", "ShowLoader(false)" }));

        const QList<Sim::Request> requests = server.endpoints->requests(Endpoint::QuestionnaireAnswers);
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = requests.first().json().object();
        QCOMPARE(body.value("encrypted_id").toString(), server.endpoints->encryptedId());
        const QJsonArray questions = body["questionnaire"][0]["pages"][0]["questions"].toArray();
        QCOMPARE(questions.size(), 4);
        QCOMPARE(questions[0]["answer"], QJsonValue("h1"));
        QCOMPARE(questions[1]["answer"], QJsonValue(QJsonArray { "h1", "h2" }));
        const QJsonArray files = questions[2]["answer"].toArray();
        QCOMPARE(files[0], QJsonValue("data:image/png;base64,/9j/4AAQSkZJRg=="));
        QVERIFY(files[1].toString().startsWith("data:application/pdf;base64,JVBERi0")); // "%PDF-"
        QCOMPARE(questions[3]["answer"], QJsonValue("")); // never on screen
        // The converted list is kept for a second submission; the service is done.
        QCOMPARE(*services.front()->EDDDataModel->data->data->first().pages->first().questions->at(0).answer,
            Answer::string("h1"));
        QVERIFY(services.front()->isVerificationComplete);
        QCOMPARE(server.recordsWithCode("KQMOB65").size(), 1);
        QCOMPARE(server.recordsWithCode("KQMOB46").size(), 2); // sent, then the reply
        QCOMPARE(ServerFixture::details(server.recordsWithCode("KQMOB46").first()), QJsonValue(QJsonObject()));
    }

    // A document of some size goes as the answer holds its data URI (a part of the body of its
    // own, read as Qt sends it): the service receives it whole, with the rest of the body.
    void largeDocumentReachesTheServiceWhole()
    {
        const QByteArray pdf = PictureBombs::pdfOfRandomDrawing(400000, 11);
        startServices({ ServiceType::EDD, ServiceType::phone });
        answer();
        const std::optional<QString> stored = PrivateFileStore::shared().importData(pdf, "pdf");
        QVERIFY(stored);
        QuestionModel files = viewModel->questionsList()->at(2);
        files.answer
            = Answer::stringArray(files.answer->texts() + QStringList { QUrl::fromLocalFile(*stored).toString() });
        viewModel->updateAnswer(files, true, false);
        viewModel->goToNextPage();
        QVERIFY(waitFor([&] { return !builders->built.isEmpty(); }));

        const QList<Sim::Request> requests = server.endpoints->requests(Endpoint::QuestionnaireAnswers);
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = requests.first().json().object();
        QCOMPARE(body.value("encrypted_id").toString(), server.endpoints->encryptedId());
        const QJsonArray received = body["questionnaire"][0]["pages"][0]["questions"][2]["answer"].toArray();
        QCOMPARE(received.size(), 3);
        const QList<Answer::Text> held
            = services.front()->EDDDataModel->data->data->first().pages->first().questions->at(2).answer->entries();
        const QByteArray *uri = std::get_if<QByteArray>(&held.at(2));
        QVERIFY(uri && uri->size() > 128 * 1024);
        QCOMPARE(received[2].toString(), QString::fromLatin1(*uri));
        QCOMPARE(received[0], QJsonValue("data:image/png;base64,/9j/4AAQSkZJRg=="));
    }

    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("accepted");

        // clang-format off
        QTest::newRow("error false") << "false" << true;
        QTest::newRow("error text 0") << "text0" << true;
        QTest::newRow("error true") << "true" << false;
        QTest::newRow("message only") << "message" << false;
        QTest::newRow("no JSON") << "html" << false;
        QTest::newRow("slow, then accepted") << "slow" << true;
        QTest::newRow("dropped connection") << "dropped" << false;
        QTest::newRow("cut after the headers") << "cut" << false;
        QTest::newRow("huge reply") << "huge" << false;
        QTest::newRow("unknown verification") << "unknown id" << false;
        // clang-format on
    }

    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, accepted);
        const auto json = [](const QJsonObject &object, int delayMs = 0) {
            Sim::Reply scripted = Sim::Reply::json(200, QJsonDocument(object));
            scripted.delayMs = delayMs;
            return scripted;
        };
        auto &endpoints = *server.endpoints;
        if (reply == "false")
            endpoints.script(Endpoint::QuestionnaireAnswers, json({ { "error", false } }));
        else if (reply == "text0")
            endpoints.script(Endpoint::QuestionnaireAnswers, json({ { "error", "0" } }));
        else if (reply == "true")
            endpoints.script(Endpoint::QuestionnaireAnswers, Sim::ServiceEndpoints::errorReply("refused"));
        else if (reply == "message")
            endpoints.script(Endpoint::QuestionnaireAnswers, json({ { "message", "saved?" } }));
        else if (reply == "html")
            endpoints.script(Endpoint::QuestionnaireAnswers, Sim::ServiceEndpoints::nonJsonReply());
        else if (reply == "slow")
            endpoints.script(Endpoint::QuestionnaireAnswers, json({ { "error", false } }, 300));
        else if (reply == "dropped")
            endpoints.script(Endpoint::QuestionnaireAnswers, Sim::Reply::dropped());
        else if (reply == "cut")
            endpoints.script(Endpoint::QuestionnaireAnswers, Sim::Reply::cut(200, R"({"error":fa)", 2000));
        else if (reply == "huge")
            endpoints.script(Endpoint::QuestionnaireAnswers, Sim::Reply::huge(Sim::HugeReplyBytes));
        else if (reply == "unknown id")
            encryptedId = "somebody-else";

        startServices({ ServiceType::EDD, ServiceType::phone });
        answer();
        viewModel->goToNextPage();
        QCOMPARE(outputs, QStringList { "ShowLoader(true)" });
        QVERIFY(waitFor([&] { return outputs.size() > 1; }));
        QCOMPARE(outputs.at(1), QString("ShowLoader(false)"));
        clock->advance(0.5);
        if (accepted) {
            QCOMPARE(outputs.size(), 2);
            QCOMPARE(builders->scenes(), QStringList { "PhoneEmailInput" });
            return;
        }
        QCOMPARE(outputs, (QStringList { "ShowLoader(true)", "ShowLoader(false)", "SubmissionFailed" }));
        QVERIFY(builders->built.isEmpty());
        QVERIFY(!services.front()->isVerificationComplete);
        QCOMPARE(viewModel->currentQuestionnairePage()->pageUniqueKey, QString("A"));
        // Submit again: sent again, from the list converted the first time, and accepted. (A reply
        // refused as too large is fetched again only after the client's pause.)
        if (reply == "huge")
            clock->advance(1.0);
        encryptedId = server.endpoints->encryptedId();
        viewModel->goToNextPage();
        QVERIFY(waitFor([&] { return !builders->built.isEmpty(); }));
        QCOMPARE(builders->scenes(), QStringList { "PhoneEmailInput" });
        QVERIFY(server.endpoints->requests(Endpoint::QuestionnaireAnswers).size() >= 2);
    }

    void nextService_data()
    {
        QTest::addColumn<QList<ServiceType>>("kinds");
        QTest::addColumn<QString>("scene");
        QTest::newRow("questionnaire, then phone")
            << QList<ServiceType> { ServiceType::EDD, ServiceType::phone } << "PhoneEmailInput";
        QTest::newRow("questionnaire, then questionnaire")
            << QList<ServiceType> { ServiceType::EDD, ServiceType::EDD } << "EDDService";
        QTest::newRow("questionnaire last") << QList<ServiceType> { ServiceType::EDD } << "Result";
    }

    void nextService()
    {
        QFETCH(QList<ServiceType>, kinds);
        QFETCH(QString, scene);
        startServices(kinds);
        answer();
        viewModel->goToNextPage();
        QVERIFY(waitFor([&] { return !builders->built.isEmpty(); }));
        QCOMPARE(builders->scenes(), QStringList { scene });
        if (scene == "Result")
            QCOMPARE(builders->built.first().arguments.value("isWaitForStatus"), QVariant(true));
        QVERIFY(viewModel->engine().removedQuestionList.isEmpty());
        QVERIFY(!viewModel->country);
    }

    // An attached document the helper refuses as it re-writes it (whatever was said of it when
    // it was picked) is not sent, and nothing is: the person hears which file and why, and
    // keeps every answer; the kit's own memory never holds what a bomb unpacks. With the file
    // taken off, the same answers go.
    void refusedAttachmentSendsNothing_data()
    {
        const QString hostile = QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/hostile-pdfs");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PdfRewrite::Verdict>("verdict");
        QTest::newRow("no pdf at all") << QByteArray("no pdf at all") << PdfRewrite::Verdict::unreadable;
        QTest::newRow("a 64 MiB stream listed 200 times behind a plain page 1") << PictureBombs::hostilePdf(
            hostile, "pdf-bomb-behind-a-plain-page-1-flate-64MiB-x200.pdf") << PdfRewrite::Verdict::tooLarge;
        QTest::newRow("the same behind 31 plain pages")
            << PictureBombs::pdfBombBehindPages(31, qint64(64) << 20, 200) << PdfRewrite::Verdict::tooLarge;
    }

    void refusedAttachmentSendsNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PdfRewrite::Verdict, verdict);
        std::optional<PageRulesManager::RefusedAttachment> refused;
        startServices({ ServiceType::EDD, ServiceType::phone });
        watchRefusal(refused);
        answer();
        QTemporaryDir picked;
        QFile file(picked.filePath("statement.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const std::optional<QString> stored = PrivateFileStore::shared().importFile(file.fileName());
        QVERIFY(stored);
        QuestionModel files = viewModel->questionsList()->at(2);
        const std::optional<Answer> good = files.answer;
        files.answer = Answer::stringArray(good->texts() + QStringList { QUrl::fromLocalFile(*stored).toString() });
        viewModel->updateAnswer(files, true, false);

        const Testing::PeakResident peak;
        viewModel->goToNextPage();
        QVERIFY(waitFor([&] { return outputs.size() == 3; }));
        QCOMPARE(outputs, (QStringList { "ShowLoader(true)", "ShowLoader(false)", "SubmissionFailed" }));
        QVERIFY(refused);
        QCOMPARE(refused->name, QString("statement.pdf"));
        QCOMPARE(refused->verdict, verdict);
        QVERIFY(refused->decided);
        QVERIFY2(peak.overMiB() < 300, qPrintable(QString::number(peak.overMiB())));
        QVERIFY(server.endpoints->requests(Endpoint::QuestionnaireAnswers).isEmpty());
        QVERIFY(!viewModel->isSubmitting());
        QCOMPARE(viewModel->currentQuestionnairePage()->pageUniqueKey, QString("A"));
        QCOMPARE(viewModel->questionsList()->at(0).selectedOptions->size(), 2);
        QCOMPARE(viewModel->questionsList()->at(2).answer->texts().size(), 3);

        files = viewModel->questionsList()->at(2);
        files.answer = good;
        viewModel->updateAnswer(files, true, false);
        viewModel->goToNextPage();
        QVERIFY(waitFor([&] { return !builders->built.isEmpty(); }));
        QCOMPARE(builders->scenes(), QStringList { "PhoneEmailInput" });
        const QJsonObject body = server.endpoints->requests(Endpoint::QuestionnaireAnswers).first().json().object();
        QCOMPARE(body["questionnaire"][0]["pages"][0]["questions"][2]["answer"].toArray().size(), 2);
    }

    // A helper taken over by its document answers every re-write with a 64 MiB document, for an
    // 11 KB one-page statement: the kit takes nothing of an answer beyond what its input could
    // give. The attachment is refused as any refused one is (named, nothing sent, every answer
    // kept), and the kit's memory stays where it was, with one attachment or three.
    void lyingHelperIsRefused_data()
    {
        QTest::addColumn<int>("attachments");
        QTest::newRow("one attachment") << 1;
        QTest::newRow("three attachments") << 3;
    }

    void lyingHelperIsRefused()
    {
        QFETCH(int, attachments);
        const auto number = littleEndianNumber;
        const auto message = helperMessage;
        // It opens a page 1,280 points wide and 10 high, draws it, and re-writes it as 64 MiB.
        constexpr quint32 Lie = 64u << 20;
        const QByteArray pixels(1280 * 10 * 4, char(0xff));
        const QByteArray told
            = message(PdfHelperProtocol::Answer::opened, number(1) + number(128000) + number(1000), 12)
            + message(PdfHelperProtocol::Answer::page, number(0) + number(1280) + number(10) + pixels,
                12 + quint32(pixels.size()))
            + message(PdfHelperProtocol::Answer::rewritten, "%PDF-", Lie);
        QTemporaryDir folder;
        const QString script = helperScript(
            folder, "lying-helper", told, "head -c " + QByteArray::number(Lie - 5) + " /dev/zero\nexec sleep 60");
        QVERIFY(!script.isEmpty());
        PdfHelper::setProgram(script);

        std::optional<PageRulesManager::RefusedAttachment> refused;
        startServices({ ServiceType::EDD, ServiceType::phone });
        watchRefusal(refused);
        answer();
        QFile statement(QStringLiteral(NIMBRA_SOURCE_DIR "/tests/platform/fixtures/pdfs/text-1-page.pdf"));
        QVERIFY(statement.open(QIODevice::ReadOnly));
        const QByteArray bytes = statement.readAll();
        QVERIFY(bytes.size() < 12 * 1024);
        QStringList texts { "data:image/png;base64,/9j/4AAQSkZJRg==" };
        for (int index = 1; index <= attachments; ++index) {
            QFile copy(folder.filePath(QStringLiteral("statement-%1.pdf").arg(index)));
            QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size());
            copy.close();
            const std::optional<QString> stored = PrivateFileStore::shared().importFile(copy.fileName());
            QVERIFY(stored);
            texts.append(QUrl::fromLocalFile(*stored).toString());
        }
        QuestionModel files = viewModel->questionsList()->at(2);
        files.answer = Answer::stringArray(texts);
        viewModel->updateAnswer(files, true, false);

        const Testing::PeakResident peak;
        viewModel->goToNextPage();
        QVERIFY(waitFor([&] { return outputs.size() == 3; }));
        PdfHelper::setProgram({});
        QCOMPARE(outputs, (QStringList { "ShowLoader(true)", "ShowLoader(false)", "SubmissionFailed" }));
        QVERIFY(refused);
        QCOMPARE(refused->name, QString("statement-1.pdf"));
        QVERIFY(refused->decided);
        QVERIFY2(peak.overMiB() < 300, qPrintable(QString::number(peak.overMiB())));
        QVERIFY(server.endpoints->requests(Endpoint::QuestionnaireAnswers).isEmpty());
        QVERIFY(!viewModel->isSubmitting());
        QCOMPARE(viewModel->questionsList()->at(2).answer->texts(), texts);
    }

    // A helper taken over by its documents answers each re-write at the most the kit takes for
    // its document (twice its size and 1 MiB): three 30 MB attachments, each re-written to 58 MiB
    // and held as a 78 MiB data URI. The submission's budget holds two of them; the third is
    // refused by its name and nothing is sent, whether the documents are in one questionnaire or
    // spread over two, every answer stays, and the kit's memory stays within 300 MiB of where it
    // was.
    void lyingHelperAtItsBoundMeetsTheBudget_data()
    {
        QTest::addColumn<bool>("spread");
        QTest::newRow("one questionnaire") << false;
        QTest::newRow("spread over two questionnaires") << true;
    }

    void lyingHelperAtItsBoundMeetsTheBudget()
    {
        QFETCH(bool, spread);
        constexpr qsizetype DocumentBytes = 30000000;
        const quint32 bound = PdfHelperProtocol::maxRewrittenBytes(DocumentBytes);
        QCOMPARE(bound, quint32(61048576));
        const QByteArray pixels(1280 * 10 * 4, char(0xff));
        const QByteArray told = helperMessage(PdfHelperProtocol::Answer::opened,
                                    littleEndianNumber(1) + littleEndianNumber(128000) + littleEndianNumber(1000), 12)
            + helperMessage(PdfHelperProtocol::Answer::page,
                littleEndianNumber(0) + littleEndianNumber(1280) + littleEndianNumber(10) + pixels,
                12 + quint32(pixels.size()))
            + helperMessage(PdfHelperProtocol::Answer::rewritten, "%PDF-", bound);
        // It reads whatever it is sent meanwhile, so that a document of 30 MB reaches it (through
        // a copy of its input: the shell gives a command in the background none of its own).
        QTemporaryDir folder;
        const QString script = helperScript(folder, "lying-helper", "",
            "exec 3<&0\ncat <&3 >/dev/null &\ncat '" + QFile::encodeName(folder.filePath("lying-helper-told"))
                + "'\nhead -c " + QByteArray::number(bound - 5) + " /dev/zero\nexec sleep 60");
        QFile answers(folder.filePath("lying-helper-told"));
        QVERIFY(answers.open(QIODevice::WriteOnly) && answers.write(told) == told.size());
        answers.close();
        QVERIFY(!script.isEmpty());
        PdfHelper::setProgram(script);

        std::optional<PageRulesManager::RefusedAttachment> refused;
        startServices({ ServiceType::EDD, ServiceType::phone }, spread ? TwoQuestionnaires : Questionnaire);
        watchRefusal(refused);
        QStringList attached;
        for (int index = 1; index <= 3; ++index) {
            QByteArray bytes(DocumentBytes, 'x');
            const QByteArray header = "%PDF-1.7\n%" + QByteArray::number(index);
            bytes.replace(0, header.size(), header);
            QFile copy(folder.filePath(QStringLiteral("statement-%1.pdf").arg(index)));
            QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size());
            copy.close();
            const std::optional<QString> stored = PrivateFileStore::shared().importFile(copy.fileName());
            QVERIFY(stored);
            attached.append(QUrl::fromLocalFile(*stored).toString());
        }
        // The first questionnaire's page: a choice and the first two documents (all three when
        // they are not spread).
        QList<QuestionModel> questions = *viewModel->questionsList();
        questions[0].selectedOptions = QList<Option> { submissionOption("Two", "h2") };
        viewModel->applySelectedOptions(questions[0]);
        clock->advance(0.5);
        QuestionModel files = viewModel->questionsList()->at(2);
        files.answer = Answer::stringArray(spread ? attached.mid(0, 2) : attached);
        viewModel->updateAnswer(files, true, false);
        if (spread) {
            viewModel->goToNextPage();
            clock->advance(0.5);
            QCOMPARE(viewModel->currentQuestionnaireIndex, 1);
            QuestionModel more = viewModel->questionsList()->at(0);
            more.answer = Answer::stringArray(attached.mid(2));
            viewModel->updateAnswer(more, true, false);
        }

        outputs.clear();
        const Testing::PeakResident peak;
        viewModel->goToNextPage();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         clock->advance(0.05);
                         return outputs.size() == 3;
                     },
                     60000),
            qPrintable(outputs.join(' ')));
        QCOMPARE(outputs, (QStringList { "ShowLoader(true)", "ShowLoader(false)", "SubmissionFailed" }));
        QVERIFY(refused);
        QCOMPARE(refused->name, QString("statement-3.pdf"));
        QCOMPARE(refused->verdict, PdfRewrite::Verdict::tooLarge);
        QVERIFY(refused->decided);
        // 300 MB.
        QVERIFY2(peak.overMiB() < 300e6 / (1 << 20), qPrintable(QString::number(peak.overMiB())));
        QVERIFY(server.endpoints->requests(Endpoint::QuestionnaireAnswers).isEmpty());
        QVERIFY(!viewModel->isSubmitting());
        // Every answer stays as the person left it.
        const QList<QuestionModel> first
            = spread ? *viewModel->questionnaires->at(0).pages->at(0).questions : *viewModel->questionsList();
        QCOMPARE(first.at(0).selectedOptions.value_or(QList<Option>()).size(), 1);
        QCOMPARE(first.at(2).answer->texts(), spread ? attached.mid(0, 2) : attached);
        if (spread)
            QCOMPARE(viewModel->questionsList()->at(0).answer->texts(), attached.mid(2));
    }

    // The person leaves while the answers are on their way: the upload ends, and whatever the
    // service then answers moves nothing on and tells nothing. Over a slow link the service gets
    // no more of the body than was on its way as they left (in the loopback's buffers), never the
    // rest; a reply held until after they left, or read just before, finds nobody.
    void leavingEndsTheUpload_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("the body on its way over a slow link") << "body";
        QTest::newRow("the reply on its way") << "reply";
        QTest::newRow("the reply read, its next step due") << "read";
    }

    void leavingEndsTheUpload()
    {
        QFETCH(QString, moment);
        constexpr qint64 Pace = 64 * 1024;
        Sim::HttpServer &http = server.simulator.httpServer();
        const auto restore = qScopeGuard([&http] {
            http.setBodyPace(0, 0);
            http.setHolding(false);
            http.setHoldFilter({});
        });
        startServices({ ServiceType::EDD, ServiceType::phone });
        answer();
        // A picture answer of 16 MB, about four times what loopback's buffers take in.
        QByteArray picture(12 << 20, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
        picture.replace(0, 2, "\xFF\xD8"); // a JPEG's start, as the service checks
        QuestionModel files = viewModel->questionsList()->at(2);
        files.answer = Answer::stringArray(
            files.answer->texts() + QStringList { "data:image/png;base64," + QString::fromLatin1(picture.toBase64()) });
        viewModel->updateAnswer(files, true, false);
        const auto uploads
            = [&http] { return http.uploads(Sim::ServiceEndpoints::pathPattern(Endpoint::QuestionnaireAnswers)); };
        if (moment == "body") {
            http.setBodyPace(Pace, 10);
        } else {
            http.setHoldFilter([](const Sim::Request &request) { return request.path.endsWith("/set-data"); });
            http.setHolding(true);
        }

        viewModel->goToNextPage();
        qint64 readAtLeaving = 0;
        qint64 receivableAtLeaving = 0;
        if (moment == "body") {
            QVERIFY(waitFor([&] { return uploads().size() == 1 && uploads().first().bodyBytesRead >= 8 * Pace; }));
            // The link stalls as they leave: what the service reads of the body after it was on
            // its way then.
            http.setBodiesStalled(true);
            readAtLeaving = uploads().first().bodyBytesRead;
            receivableAtLeaving = http.bodyBytesReceivable();
            viewModel->abandonSubmission();
        } else {
            QVERIFY(waitFor([&] { return http.heldCount() == 1; }));
            if (moment == "reply") {
                viewModel->abandonSubmission();
                // The request ends: its connection closes, and the reply goes nowhere.
                QVERIFY(waitFor([&] { return http.heldCount() == 0; }));
                http.setHolding(false);
            } else {
                http.setHolding(false);
                // The reply handled, the step it sets off not taken yet (it waits for the clock).
                QVERIFY(QTest::qWaitFor([&] { return outputs.size() == 2; }, 30000));
                viewModel->abandonSubmission();
            }
        }
        QVERIFY(waitFor([&] { return outputs.size() >= 2; }));
        clock->advance(0.5);
        QVERIFY(builders->built.isEmpty());
        QCOMPARE(outputs, (QStringList { "ShowLoader(true)", "ShowLoader(false)" }));
        QVERIFY(!viewModel->isSubmitting());
        if (moment != "body")
            return;
        // The request ended, the link goes on. The connection closes once what was on its way is
        // read: the body stops there, and is not sent again.
        http.setBodiesStalled(false);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return uploads().size() > 1 || uploads().first().cut
                    || uploads().first().bodyBytesRead == uploads().first().contentLength;
            },
            60000));
        QCOMPARE(uploads().size(), 1);
        const Sim::HttpServer::Upload cut = uploads().first();
        QVERIFY(cut.cut);
        QVERIFY(server.endpoints->requests(Endpoint::QuestionnaireAnswers).isEmpty());
        // What the service's socket could take in, and what the kit's side could still send then.
        const qint64 onTheirWay = receivableAtLeaving + Testing::largestTcpSendBacklog();
        // Far more than what could be on its way: the rest was the kit's to send or not.
        QVERIFY(onTheirWay > receivableAtLeaving && cut.contentLength > readAtLeaving + onTheirWay);
        QVERIFY2(cut.bodyBytesRead - readAtLeaving <= onTheirWay,
            qPrintable(QStringLiteral("%1 bytes read after leaving, at most %2 on their way then")
                           .arg(cut.bodyBytesRead - readAtLeaving)
                           .arg(onTheirWay)));
    }

    // A helper that declares 500 pages, draws the first and then never answers the re-write holds
    // the submission only until whoever waits goes: the screen leaving or the verification's
    // teardown ends the wait and the helper, which its watchdog would leave for ten minutes, and
    // nothing is sent.
    void submissionWaitHasAWayOut_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the screen goes") << "screen";
        QTest::newRow("the person leaves the verification") << "leaving";
        QTest::newRow("the teardown") << "teardown";
    }

    void submissionWaitHasAWayOut()
    {
        QFETCH(QString, ending);
        PdfHelper::Limits patient;
        patient.answerMilliseconds = 600000;
        PdfHelper::setLimits(patient);
        QByteArray sizes;
        for (int page = 0; page < 500; ++page)
            sizes += littleEndianNumber(128000) + littleEndianNumber(1000);
        const QByteArray pixels(1280 * 10 * 4, char(0xff));
        const QByteArray told = helperMessage(PdfHelperProtocol::Answer::opened, littleEndianNumber(500) + sizes,
                                    quint32(4 + sizes.size()))
            + helperMessage(PdfHelperProtocol::Answer::page,
                littleEndianNumber(0) + littleEndianNumber(1280) + littleEndianNumber(10) + pixels,
                12 + quint32(pixels.size()));
        // It takes the document, the first page's request and the re-write's, then says so.
        const QByteArray pdf = twoPagePdf();
        const qint64 asked = 8 + pdf.size() + (8 + 12) + 8;
        QTemporaryDir folder;
        const QString reached = folder.filePath("asked to re-write");
        const QString script = helperScript(folder, "hanging-helper", told,
            "head -c " + QByteArray::number(asked) + " >/dev/null\ntouch '" + QFile::encodeName(reached)
                + "'\nexec sleep 600");
        QVERIFY(!script.isEmpty());
        PdfHelper::setProgram(script);

        startServices({ ServiceType::EDD, ServiceType::phone });
        answer();
        viewModel->goToNextPage();
        QCOMPARE(outputs, QStringList { "ShowLoader(true)" });
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(reached); }, 30000));
        QCOMPARE(PdfHelper::runningCount(), 1);

        if (ending == "screen")
            viewModel.reset();
        else if (ending == "leaving")
            viewModel->abandonSubmission();
        else
            resetVerificationState();
        // Only the ending can end them within the minute: the helper sleeps ten, and its watchdog
        // waits as long.
        QVERIFY(QTest::qWaitFor([] { return PdfHelper::runningCount() == 0; }, 60000));
        QVERIFY(Background::pool().waitForDone(60000));
        clock->advance(0.1);
        QVERIFY(server.endpoints->requests(Endpoint::QuestionnaireAnswers).isEmpty());
        if (viewModel)
            QVERIFY(!viewModel->isSubmitting());
        // A wait the person left is no failure to tell them of.
        if (ending == "leaving")
            QCOMPARE(outputs, (QStringList { "ShowLoader(true)", "ShowLoader(false)" }));
    }
};

QTEST_MAIN(QuestionnaireSubmissionTest)
#include "tst_questionnairesubmission.moc"
