/*
 * Fixes how text keys map to OCR field types and which fields a service entry produces. Key lookup
 * and entry parsing are tested as separate paths, one from a table of keys and one from a parsed
 * JSON object. They share the first-name type, which is the default of a new model and also the
 * answer to a key that is not recognised.
 */
#include "NimbraPro/core/OCRFieldModel.h"
#include "NimbraPro/core/ServicesConfiguration.h"

#include <QJsonDocument>
#include <QtTest>

using namespace NimbraPro;

// The OCR form's field type: its default, its reading from a key and the fields a service
// entry asks for.
class OCRFieldModelTest : public QObject
{
    Q_OBJECT

private slots:
    void freshModelIsAnEmptyFirstName()
    {
        const OCRFieldModel model;
        QCOMPARE(model.type, InputTypeOCR::firstName);
        QVERIFY(model.value.isEmpty());
    }

    // The result does not tell a caller whether a key was recognised, since unknown keys also give
    // firstName.
    void typeFromKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<InputTypeOCR>("type");
        QTest::newRow("full_name") << "full_name" << InputTypeOCR::fullName;
        QTest::newRow("middle_name") << "middle_name" << InputTypeOCR::middleName;
        QTest::newRow("last_name") << "last_name" << InputTypeOCR::lastName;
        // The enumerator really is spelled dod; serviceFieldsInFixedOrder expects the same one for
        // the service's "dob".
        QTest::newRow("dob") << "dob" << InputTypeOCR::dod;
        QTest::newRow("expiry_date") << "expiry_date" << InputTypeOCR::expiryDate;
        QTest::newRow("issue_date") << "issue_date" << InputTypeOCR::issueData;
        QTest::newRow("document_number") << "document_number" << InputTypeOCR::docNumber;
        QTest::newRow("gender") << "gender" << InputTypeOCR::gender;
        QTest::newRow("address") << "address" << InputTypeOCR::address;
        QTest::newRow("nationality") << "nationality" << InputTypeOCR::nationality;
        QTest::newRow("business_name") << "business_name" << InputTypeOCR::businessName;
        QTest::newRow("incorporation") << "business_incorporation_date" << InputTypeOCR::incorporationDate;
        QTest::newRow("registration") << "company_registration_number" << InputTypeOCR::companyRegistrationNumber;
        QTest::newRow("company_name") << "company_name" << InputTypeOCR::companyName;
        // The wire's address key is not the model's.
        QTest::newRow("full_address") << "full_address" << InputTypeOCR::firstName;
        // Keys are compared exactly: neither a capital letter nor a leading blank is tolerated.
        QTest::newRow("other case") << "Last_Name" << InputTypeOCR::firstName;
        QTest::newRow("padded") << " dob" << InputTypeOCR::firstName;
        QTest::newRow("empty") << "" << InputTypeOCR::firstName;
        QTest::newRow("unknown") << "passport" << InputTypeOCR::firstName;
    }
    void typeFromKey()
    {
        QFETCH(QString, key);
        QFETCH(InputTypeOCR, type);
        QCOMPARE(inputTypeOCRFromKey(key), type);
    }

    void serviceFieldsInFixedOrder()
    {
        // The JSON names dob and gender before name, but the first name nested inside name must
        // come out first. The other name parts are absent and add no field.
        const QVariantMap entry
            = QJsonDocument::fromJson(R"({"dob": "1990-01-01", "gender": 7, "name": {"first_name": "A"}})")
                  .object()
                  .toVariantMap();
        const std::vector<OCRFieldModelPtr> fields = parseOCRFields(entry);
        // QCOMPARE leaves the test on a mismatch, so the indexes below are read only when three
        // fields exist.
        QCOMPARE(fields.size(), size_t(3));
        QCOMPARE(fields[0]->type, InputTypeOCR::firstName);
        QCOMPARE(fields[0]->value, QStringLiteral("A"));
        QCOMPARE(fields[1]->type, InputTypeOCR::dod);
        QCOMPARE(fields[1]->value, QStringLiteral("1990-01-01"));
        QCOMPARE(fields[2]->type, InputTypeOCR::gender);
        // The 7 is not text: the field is still listed, but with an empty value.
        QVERIFY(fields[2]->value.isEmpty());
    }
};

QTEST_GUILESS_MAIN(OCRFieldModelTest)
#include "tst_ocrfieldmodel.moc"
