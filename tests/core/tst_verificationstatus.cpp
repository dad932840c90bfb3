/*
 * Checks how fromData turns a reply's map into a VerificationStatusModel. A non-empty text under
 * "status" is the entry condition, and without it there is no model, so the tests check the
 * pointer before they read a field. Past that point a field of the wrong type becomes empty or
 * false and doesn't cost the whole model. The tests set no kit globals and look only at the
 * returned model, so no init is needed.
 */
#include "CoreFixture.h"
#include "NimbraPro/core/VerificationStatusModel.h"

#include <QtTest>

using namespace NimbraPro;

// The verification status read from a status reply's "data".
class VerificationStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void noModelWithoutStatus_data();
    void noModelWithoutStatus();
    void hasRetry_data();
    void hasRetry();
    void retryRecordsInKeyOrder();
    void retryServices_data();
    void retryServices();
};

// The first row carries usable retry data and still gives no model, so no other field can stand in
// for the status.
void VerificationStatusTest::noModelWithoutStatus_data()
{
    // clang-format off
    QTest::addColumn<QVariantMap>("data");
    QTest::newRow("no status") << jsonMap(R"({"reason": "x", "has_retry": true, "retry_services": ["face"]})");
    QTest::newRow("empty status") << jsonMap(R"({"status": "", "reason": "x"})");
    QTest::newRow("status not text") << jsonMap(R"({"status": 1})");
    QTest::newRow("empty data") << QVariantMap();
    // clang-format on
}

void VerificationStatusTest::noModelWithoutStatus()
{
    QFETCH(QVariantMap, data);
    QVERIFY(!VerificationStatusModel::fromData(data));
}

// This flag is read more strictly than readBool reads a setting: true and the number 1 count, but
// the texts "1" and "true" don't.
void VerificationStatusTest::hasRetry_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("hasRetry");

    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("number 1") << jsonMap(R"({"a": 1})").value("a") << true;
    QTest::newRow("number 2") << QVariant(2) << false;
    QTest::newRow("text 1") << QVariant("1") << false;
    QTest::newRow("text true") << QVariant("true") << false;
    QTest::newRow("missing") << QVariant() << false;
    // clang-format on
}

void VerificationStatusTest::hasRetry()
{
    QFETCH(QVariant, value);
    QFETCH(bool, hasRetry);
    // The status is always present, as otherwise there would be no model on which to see the flag.
    QVariantMap data { { "status", "verification.declined" } };
    if (value.isValid())
        data.insert("has_retry", value);
    const VerificationStatusModelPtr model = VerificationStatusModel::fromData(data);
    QVERIFY(model);
    QCOMPARE(model->status, QStringLiteral("verification.declined"));
    QCOMPARE(model->hasRetry, hasRetry);
}

void VerificationStatusTest::retryRecordsInKeyOrder()
{
    const VerificationStatusModelPtr model = VerificationStatusModel::fromData(jsonMap(R"({
        "status": "verification.declined",
        "has_retry": true,
        "retry_services": ["document", "face"],
        "reason": {
            "face": ["Blurry selfie", "Eyes closed"],
            "document": [{"decline_phrase": "Expired"}, {"code": 12}],
            "ekyc": [],
            "address": "not a list",
            "phone": [1, 2],
            "aml_for_businesses": ["never read"],
            "kyb": ["never read"],
            "email_verify": [{"decline_phrase": 5}]
        }
    })"));
    QVERIFY(model);
    QCOMPARE(model->reason, QString()); // a dictionary reason is no text
    QVERIFY(model->hasRetry);
    QCOMPARE(model->retryServices, QStringList({ "document", "face" }));
    QStringList keys;
    for (const RetryServiceModel &record : model->retryServicesWithReason)
        keys.append(record.key);
    // The expected order is neither that of the JSON, where face comes first, nor the alphabetical
    // order of a QVariantMap, which would put ekyc before email_verify. It therefore comes from a
    // fixed list of keys. Address isn't a list and phone holds only numbers, so neither gets a
    // record.
    QCOMPARE(keys, QStringList({ "document", "face", "email_verify", "ekyc" }));
    // A dictionary entry counts only through its decline_phrase, so {"code": 12} adds nothing and
    // "Expired" stands alone.
    QCOMPARE(model->retryServicesWithReason.at(0).reasons, QStringList({ "Expired" }));
    QCOMPARE(model->retryServicesWithReason.at(1).reasons, QStringList({ "Blurry selfie", "Eyes closed" }));
    // A record may have no reasons. The email_verify phrase is a number and the ekyc list is
    // empty, yet both services keep their record.
    QVERIFY(model->retryServicesWithReason.at(2).reasons.isEmpty());
    QVERIFY(model->retryServicesWithReason.at(3).reasons.isEmpty());
}

void VerificationStatusTest::retryServices_data()
{
    // clang-format off
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QString>("reason");

    QTest::newRow("texts") << jsonMap(R"({"status": "s", "retry_services": ["face"], "reason": "Declined"})")
                           << QStringList{"face"} << "Declined";
    // One entry that isn't text empties the whole list: ["face", 3] gives no services, not just
    // "face".
    QTest::newRow("a number in the list") << jsonMap(R"({"status": "s", "retry_services": ["face", 3]})")
                                          << QStringList{} << "";
    QTest::newRow("not a list") << jsonMap(R"({"status": "s", "retry_services": "face"})") << QStringList{} << "";
    // clang-format on
}

void VerificationStatusTest::retryServices()
{
    QFETCH(QVariantMap, data);
    QFETCH(QStringList, services);
    QFETCH(QString, reason);
    const VerificationStatusModelPtr model = VerificationStatusModel::fromData(data);
    QVERIFY(model);
    QCOMPARE(model->retryServices, services);
    QCOMPARE(model->reason, reason);
    // Records come from a dictionary reason, so a text reason such as "Declined" or an absent one
    // leaves this list empty even when retry services are named.
    QVERIFY(model->retryServicesWithReason.empty());
}

QTEST_GUILESS_MAIN(VerificationStatusTest)
#include "tst_verificationstatus.moc"
