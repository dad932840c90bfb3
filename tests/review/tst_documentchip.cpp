/*
 * Drives the proof preview's view model through a socket exchange with a simulated service and
 * checks what it sends and what it does with the reply. Each test picks the simulator's behaviour,
 * opens the socket and then moves time forward by hand through the socket fixture. The outcome is
 * read in three places: the model decoded from the reply, the service's raw data and the
 * request-log records. Whether the reply is accepted, refused or never comes, the proof has to end
 * up in the raw data. The view model's outputs are answered by init's handler, which plays the
 * part of the screen.
 */
#include "server/SocketFixture.h"

#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/review/ProofPreviewViewModelImpl.h"
#include "NimbraPro/server/SocketHelper.h"
#include "simulator/DocumentChipReplies.h"
#include "support/KitWindow.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace NimbraPro;
using Sim::DocumentChipReplies;

namespace {

// Given both to the settings and to the simulator in init; the token check needs the two sides to
// agree on it.
const QString Constant = QStringLiteral("integrity-constant-25-chr");
const QByteArray Proof("data:image/png;base64,AAAA");

} // namespace

// The document-chip exchange of the proof preview against the simulator's document-chip
// service: the message and its token, the replies, silence and dropped connections.
class DocumentChipTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SocketFixture> sockets;
    // Built on the endpoints that sockets owns, so it must be destroyed before sockets.
    std::unique_ptr<DocumentChipReplies> replies;
    std::unique_ptr<Testing::KitWindow> window;
    std::unique_ptr<ProofPreviewViewModelImpl> viewModel;
    ServiceModelPtr service;
    QList<QJsonObject> records;
    QList<ProofPreviewOutput> outputs;

    // One line for each record: the code, a blank, then the text. A record without text still
    // keeps the blank, which is why the tests look for "KQMOB35 " with a blank at its end.
    QStringList logLines() const
    {
        QStringList lines;
        for (const QJsonObject &record : records) {
            const QJsonObject data = record.value("data").toObject();
            lines << data.value("status_code").toString() + QLatin1Char(' ')
                    + data.value("info").toObject().value("data").toString();
        }
        return lines;
    }

    // Moves time in steps of 0.05 s and looks at the condition before each step, so 3 seconds are
    // about 60 steps. It gives up silently when the time is over; the caller has to check the
    // outcome itself.
    void advanceUntil(const std::function<bool()> &condition, double seconds)
    {
        for (double done = 0; done < seconds && !condition(); done += 0.05)
            sockets->advance(0.05);
    }

private slots:
    void checkDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("digit");
        // clang-format off
        QTest::newRow("document number") << "L898902C<" << 3;
        // Weights 7, 3, 1 repeat over the digits: 42 + 27 + 0 + 56 + 0 + 6 = 131, and the last
        // digit is 1.
        QTest::newRow("date of birth") << "690806" << 1;
        QTest::newRow("expiry") << "940623" << 6;
        QTest::newRow("empty") << "" << 0;
        // A lower-case letter makes the whole result 0. If it just counted as 0, the sum would be
        // 277 and the digit 7.
        QTest::newRow("lower case") << "L898902c<" << 0;
        // A is 10, so 70 + 0 + 1 = 71 gives 1: the blank adds nothing but still takes up a weight.
        QTest::newRow("blank counts 0") << "A 1" << 1;
        // clang-format on
    }

    void checkDigits()
    {
        QFETCH(QString, text);
        QFETCH(int, digit);
        QCOMPARE(mrzCheckDigit(text), digit);
    }

    void init()
    {
        sockets = std::make_unique<SocketFixture>();
        // A failed check in init makes Qt Test skip the test, so nothing runs without the socket
        // servers.
        QVERIFY(sockets->started);
        ServiceSettings::shared().setValue(QString::fromLatin1(ServiceSettings::IntegrityConstant), Constant);
        requestReference = QStringLiteral("ref-1");
        isConsentGiven = true; // what is sent here goes after the person's consent
        // Making the helper takes over the request log's transport, so it has to exist before the
        // transport is set below. The other way round, the records would stay empty.
        SocketHelper::shared();
        records.clear();
        RequestLog::shared().setTransport([this](const QJsonObject &record) { records.append(record); });
        replies = std::make_unique<DocumentChipReplies>(*sockets->endpoints);
        replies->setIntegrityConstant(Constant);
        window = std::make_unique<Testing::KitWindow>();
        service = std::make_shared<ServiceModel>();
        service->key = QStringLiteral("document");
        service->service = ServiceType::document;
        service->rawDataObject = QVariantMap();
        ServicesConfiguration::shared().allServices = { service };
        ServicesConfiguration::shared().currentService = service;

        auto proof = std::make_shared<SelectedProofModel>();
        proof->selectedMode = VerificationModeType::imageOnly;
        viewModel = std::make_unique<ProofPreviewViewModelImpl>(
            std::make_unique<ProofPreviewRouter>(window->navigation()), proof, nullptr, true, QString());
        outputs.clear();
        viewModel->output = [this](ProofPreviewOutput output) {
            outputs.append(output);
            // Answers the view model's request for the picture data. The same text comes back as
            // "frame" in the message that acceptedReply checks.
            if (output == ProofPreviewOutput::sendNFCData)
                viewModel->sendDocumentChipProof(QStringLiteral("RlJBTUU="), QStringLiteral("RlJBTUU="));
        };
        // Set directly, so no picture has to be encoded first. Its payload differs from the frame
        // sent above, which keeps the stored proof and the sent frame apart in the checks.
        viewModel->base64SelectedProof = Proof;
    }

    void cleanup()
    {
        // Users go before what they use: the view model's router works on the window's navigation,
        // and the replies work on the endpoints of sockets.
        viewModel.reset();
        window.reset();
        replies.reset();
        sockets.reset();
        // A global, so a value left by one test would reach the next.
        allowPassportAdditionalPage = false;
    }

    void acceptedReply()
    {
        // The whole exchange follows from this call: connect, ask for the picture data through
        // output, send the message, decode the reply.
        viewModel->connectDocumentChipSocket();
        advanceUntil([&] { return viewModel->NFCDataModelObject.has_value(); }, 3);
        QVERIFY(viewModel->NFCDataModelObject);
        QCOMPARE(replies->messages().size(), 1);
        const DocumentChipReplies::Message &message = replies->messages().first();
        QVERIFY(message.tokenValid);
        QCOMPARE(message.message.value("reference").toString(), QString("ref-1"));
        QCOMPARE(message.message.value("frame").toString(), QString("RlJBTUU="));
        QCOMPARE(message.message.value("source").toString(), QString("SDK"));
        QCOMPARE(message.message.value("token").toString().size(), 64);

        // Each field is followed by its check digit: L898902C< and 3, 690806 and 1, 120415 and 9.
        // The last comes from 7 + 6 + 0 + 28 + 3 + 5 = 49.
        QCOMPARE(viewModel->appendedMrzString,
            QString("L898902C<36908061120415"
                    "9"));
        QCOMPARE(viewModel->NFCDataModelObject->docDob, QString("690806"));
        QCOMPARE(viewModel->NFCDataModelObject->docExpiryDate, QString("120415"));
        QVERIFY(viewModel->NFCDataModelObject->isUSA);
        QVERIFY(outputs.contains(ProofPreviewOutput::startNFCReading));
        // The reply is decoded before the proof is looked for, so a little more time passes here.
        sockets->advance(0.1);
        QCOMPARE(service->rawDataObject->value("proof"), QVariant(Proof)); // stored, no moving on
        QVERIFY(!window->navigation()->presentedViewController());
        const QStringList logs = logLines();
        QVERIFY(logs.contains("KQMOB35 "));
        QVERIFY(logs.contains("KQMOB37 "));
        QVERIFY(logs.contains("KQMOB12 Responce Recieved from ML"));
        // filter matches part of a line; the size check also rules out that the values are logged
        // twice.
        QVERIFY(logs.filter("KQMOB102  docNumber : L898902C<, dob : 690806, expiry : 120415").size() == 1);
    }

    void rejectedReplies_data()
    {
        // The enum travels as an int and is cast back in the test, so it needs no registration as
        // a meta type.
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("log");
        // clang-format off
        QTest::newRow("invalid flags") << int(DocumentChipReplies::Reply::InvalidFlags)
            << "KQMOB101 One of the document, date of birth (DOB), or expiry is invalid. -> skip the NFC flow";
        QTest::newRow("not json") << int(DocumentChipReplies::Reply::NotJson)
            << "KQMOB101 Exception for  ML responce Cannot decode by json  -> skip the NFC flow";
        QTest::newRow("array") << int(DocumentChipReplies::Reply::Array)
            << "KQMOB101 Dictionary from ML Cannot decode by json  -> skip the NFC flow";
        // clang-format on
    }

    void rejectedReplies()
    {
        QFETCH(int, reply);
        QFETCH(QString, log);
        replies->setReply(DocumentChipReplies::Reply(reply));
        viewModel->connectDocumentChipSocket();
        // A refused reply moves on at once: the next scene must show within 3 s, well before the
        // time-out that silenceTimesOut measures.
        advanceUntil([&] { return window->navigation()->presentedViewController() != nullptr; }, 3);
        QVERIFY(logLines().contains(log));
        QVERIFY(!viewModel->NFCDataModelObject);
        // The normal hand-over: stored, then the result scene.
        QCOMPARE(service->rawDataObject->value("proof"), QVariant(Proof));
        QCOMPARE(window->navigation()->presentedViewController()->objectName(), QString("ResultViewController"));
    }

    void silenceTimesOut()
    {
        replies->setReply(DocumentChipReplies::Reply::Silence);
        viewModel->connectDocumentChipSocket();
        // Nothing may happen at 14 s and all of it must have happened at 15 s, which pins the
        // limit to the second between.
        sockets->advance(14.0);
        QVERIFY(!logLines().contains("KQMOB17 time-out"));
        QVERIFY(!service->rawDataObject->contains("proof"));
        sockets->advance(1.0);
        QVERIFY(logLines().contains("KQMOB17 time-out"));
        // Silence does not lose the picture: the proof is stored just as after a refused reply.
        QCOMPARE(service->rawDataObject->value("proof"), QVariant(Proof));
    }

    // The fault this guards: the socket reopened after every disconnect, without end.
    void reconnectsAreBounded()
    {
        replies->setDisconnectEveryConnection(true);
        viewModel->connectDocumentChipSocket();
        // The condition is never true, so the full 15.5 s pass. That is enough for all reconnects
        // and for the time-out.
        advanceUntil([] { return false; }, 15.5);
        QCOMPARE(viewModel->documentChipReconnects(), ProofPreviewViewModelImpl::maximumDocumentChipReconnects);
        // The first connection is not a reconnect, hence the 1 added: a maximum of 3 would mean 4
        // connections and 4 drops in the log.
        QCOMPARE(sockets->connectionCount(SocketFixture::Endpoint::AutoCapture),
            ProofPreviewViewModelImpl::maximumDocumentChipReconnects + 1);
        // Each dropped connection goes to the service's log.
        QCOMPARE(logLines().filter(QRegularExpression("^KQMOB36 ")).size(),
            ProofPreviewViewModelImpl::maximumDocumentChipReconnects + 1);
        // The time-out still comes within 15.5 s of the first connect, so reconnecting must not
        // start the wait anew each time.
        QVERIFY(logLines().contains("KQMOB17 time-out"));
        QCOMPARE(service->rawDataObject->value("proof"), QVariant(Proof));
    }

    void secondSideSendsTheStoredProof()
    {
        // With a proof already in the raw data, that one is sent and not the frame from init's
        // handler. Only the part after "base64," may arrive as the frame.
        service->rawDataObject->insert("proof", QByteArray("data:image/png;base64,RlJPTlQ="));
        viewModel->connectDocumentChipSocket();
        advanceUntil([&] { return !replies->messages().isEmpty(); }, 3);
        QCOMPARE(replies->messages().size(), 1);
        QCOMPARE(replies->messages().first().message.value("frame").toString(), QString("RlJPTlQ="));
        QVERIFY(replies->messages().first().tokenValid);
    }
};

// The tests open a KitWindow, so they need an application object with window support.
QTEST_MAIN(DocumentChipTest)
#include "tst_documentchip.moc"
