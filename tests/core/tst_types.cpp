/*
 * Pins down the fixed vocabularies that tie text keys, enum values and phrase ids together for
 * services, documents and verification modes. A table row states an entry once, and the test
 * function checks it in several directions, from enum to text, back again, and on to the phrase
 * id. The face title also depends on a setting, so the kit is reset before each run. Unknown text
 * is handled in two ways: services give no type and empty ids, while documents and modes fall back
 * to a default value.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/AppSettings.h"
#include "NimbraPro/core/DocumentType.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/VerificationModeType.h"

#include <QtTest>

using namespace NimbraPro;

// The service, document and verification-mode vocabularies and their phrase ids.
class TypesTest : public QObject
{
    Q_OBJECT

private slots:
    // The "face" row expects title 7625, which holds only while quorvanta_customisation is off, so
    // settings left over from another test would break it.
    void init() { resetKit(); }

    void serviceTable_data();
    void serviceTable();
    void serviceFromKey_data();
    void serviceFromKey();
    void faceTitleFollowsCustomisation();
    void documentTable_data();
    void documentTable();
    void documentFromText_data();
    void documentFromText();
    void verificationMode_data();
    void verificationMode();
};

void TypesTest::serviceTable_data()
{
    // clang-format off
    QTest::addColumn<ServiceType>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("screen");
    // The id looked up by key differs from the one looked up by type in just two rows, face (7625
    // against 1220) and phone (7623 against 265). In both it equals the title id, so the two
    // lookups can't be merged.
    QTest::addColumn<QString>("screenForKey");
    // serviceName gives two kinds of text. Face, the two documents, consent and address return
    // their key, while the remaining services return their screen id, as phone does with "265".
    QTest::addColumn<QString>("name");

    QTest::newRow("face") << ServiceType::face << "face" << "7625" << "1220" << "7625" << "face";
    QTest::newRow("document") << ServiceType::document << "document" << "12" << "1215" << "1215" << "document";
    QTest::newRow("document two") << ServiceType::documentTwo << "document_two" << "369" << "1289" << "1289"
                                  << "document_two";
    QTest::newRow("consent") << ServiceType::consent << "consent" << "15" << "1292" << "1292" << "consent";
    QTest::newRow("address") << ServiceType::address << "address" << "14" << "340" << "340" << "address";
    QTest::newRow("background") << ServiceType::backGroundCheck << "background_checks" << "1219" << "1219" << "1219"
                                << "1219";
    QTest::newRow("phone") << ServiceType::phone << "phone" << "7623" << "265" << "7623" << "265";
    QTest::newRow("e-mail") << ServiceType::emailVerify << "email_verify" << "91" << "3590" << "3590" << "3590";
    QTest::newRow("aml") << ServiceType::amlForBusiness << "aml_for_businesses" << "3433" << "3433" << "3433" << "3433";
    // The key can't be derived from the enumerator's name: EDD goes with "questionnaire", just as
    // backGroundCheck goes with "background_checks".
    QTest::newRow("questionnaire") << ServiceType::EDD << "questionnaire" << "3897" << "3897" << "3897" << "3897";
    QTest::newRow("kyb") << ServiceType::KYB << "kyb" << "3281" << "3281" << "3281" << "3281";
    QTest::newRow("ekyc") << ServiceType::EKYC << "ekyc" << "3194" << "3194" << "3194" << "3194";
    // clang-format on
}

void TypesTest::serviceTable()
{
    QFETCH(ServiceType, type);
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(QString, screen);
    QFETCH(QString, screenForKey);
    QFETCH(QString, name);
    QCOMPARE(serviceKey(type), key);
    // Together with the check before it, this makes the two functions inverses of each other. Two
    // services can't share a key, because the lookup could return only one of them and the other
    // row would fail.
    QCOMPARE(serviceTypeFromKey(key), std::optional<ServiceType>(type));
    QCOMPARE(serviceTitlePhraseId(key), title);
    QCOMPARE(serviceTitlePhraseId(key.toUpper()), title);
    QCOMPARE(serviceScreenId(type), screen);
    QCOMPARE(serviceScreenIdForKey(key), screenForKey);
    QCOMPARE(serviceName(type), name);
}

// Only letter case is forgiven. A leading space isn't trimmed, and "questionnaire_view" isn't cut
// back to the known key "questionnaire".
void TypesTest::serviceFromKey_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<ServiceType>>("type");

    QTest::newRow("capitals") << "DOCUMENT_TWO" << std::optional<ServiceType>(ServiceType::documentTwo);
    QTest::newRow("view key") << "questionnaire_view" << std::optional<ServiceType>();
    QTest::newRow("empty") << "" << std::optional<ServiceType>();
    QTest::newRow("padded") << " face" << std::optional<ServiceType>();
    // clang-format on
}

void TypesTest::serviceFromKey()
{
    QFETCH(QString, key);
    QFETCH(std::optional<ServiceType>, type);
    QCOMPARE(serviceTypeFromKey(key), type);
    // A key without a type must give empty ids, not some default title. The "capitals" row has a
    // type and skips these checks.
    if (!type) {
        QCOMPARE(serviceTitlePhraseId(key), QString());
        QCOMPARE(serviceScreenIdForKey(key), QString());
    }
}

// The setting is read at each lookup, so the face title changes from 7612 to 7625 as soon as the
// settings do. The empty second call is enough to switch it off, because a missing key resets its
// flag. The document title shows that other services aren't affected.
void TypesTest::faceTitleFollowsCustomisation()
{
    applyAppSettings({ { "quorvanta_customisation", true } });
    QCOMPARE(serviceTitlePhraseId("face"), QStringLiteral("7612"));
    QCOMPARE(serviceTitlePhraseId("document"), QStringLiteral("12"));
    applyAppSettings({});
    QCOMPARE(serviceTitlePhraseId("Face"), QStringLiteral("7625"));
}

void TypesTest::documentTable_data()
{
    // clang-format off
    QTest::addColumn<DocumentType>("type");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("phrase");

    // The raw text doubles as the row's name, and newRow takes that as a const char *. This is why
    // the tuples hold plain C strings, which are converted to QString only for the columns.
    const QList<std::tuple<DocumentType, const char *, const char *>> rows{
        {DocumentType::idCard, "id_card", "17"},
        {DocumentType::passport, "passport", "16"},
        {DocumentType::drivingLicense, "driving_license", "675"},
        {DocumentType::creditOrDebitCard, "credit_or_debit_card", "466"},
        {DocumentType::utilityBill, "utility_bill", "29"},
        {DocumentType::bankStatement, "bank_statement", "28"},
        {DocumentType::rentAgreement, "rent_agreement", "161"},
        {DocumentType::employerLetter, "employer_letter", "162"},
        {DocumentType::insuranceAgreement, "insurance_agreement", "163"},
        {DocumentType::taxBill, "tax_bill", "164"},
        {DocumentType::envelope, "envelope", "160"},
        {DocumentType::cprSmartCardReaderCopy, "cpr_smart_card_reader_copy", "1131"},
        {DocumentType::propertyTax, "property_tax", "2093"},
        {DocumentType::leaseAgreement, "lease_agreement", "2094"},
        {DocumentType::insuranceCard, "insurance_card", "2095"},
        {DocumentType::permanentResidencePermit, "permanent_residence_permit", "1452"},
        {DocumentType::creditCardStatement, "credit_card_statement", "2096"},
        {DocumentType::insurancePolicy, "insurance_policy", "2097"},
        {DocumentType::eCommerceReceipt, "e_commerce_receipt", "2098"},
        {DocumentType::bankLetterReceipt, "bank_letter_receipt", "2099"},
        {DocumentType::birthCertificate, "birth_certificate", "2101"},
        {DocumentType::salarySlip, "salary_slip", "2100"},
        {DocumentType::handwritten, "handwritten", "97"},
        {DocumentType::printed, "printed", "96"},
        {DocumentType::nationalProofOfAddress, "national_proof_of_address", "1699"},
        {DocumentType::workPermit, "work_permit", "1465"},
        {DocumentType::any, "any", "1290"},
    };
    for (const auto &[type, raw, phrase] : rows)
        QTest::newRow(raw) << type << QString::fromLatin1(raw) << QString::fromLatin1(phrase);
    // clang-format on
}

// Checks both routes to a phrase id, from the type and straight from the text, so "ID_CARD" and
// idCard must both lead to "17". The "any" row proves less than the others, since unknown text
// also becomes DocumentType::any and would pass the same checks.
void TypesTest::documentTable()
{
    QFETCH(DocumentType, type);
    QFETCH(QString, raw);
    QFETCH(QString, phrase);
    QCOMPARE(documentTypeRawValue(type), raw);
    QCOMPARE(documentTypeFromString(raw), type);
    QCOMPARE(documentTypeFromString(raw.toUpper()), type);
    QCOMPARE(documentTypePhraseId(type), phrase);
    QCOMPARE(documentPhraseId(raw.toUpper()), phrase);
}

// documentTypeFromString returns a plain value, not an optional, so a caller can't tell unknown or
// empty text from a real "any": all three give DocumentType::any and phrase 1290.
void TypesTest::documentFromText_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<DocumentType>("type");
    QTest::addColumn<QString>("phrase");

    QTest::newRow("passport in capitals") << "PASSPORT" << DocumentType::passport << "16";
    QTest::newRow("utility bill in capitals") << "Utility_Bill" << DocumentType::utilityBill << "29";
    QTest::newRow("unknown") << "library_card" << DocumentType::any << "1290";
    QTest::newRow("empty") << "" << DocumentType::any << "1290";
    // clang-format on
}

void TypesTest::documentFromText()
{
    QFETCH(QString, text);
    QFETCH(DocumentType, type);
    QFETCH(QString, phrase);
    QCOMPARE(documentTypeFromString(text), type);
    QCOMPARE(documentPhraseId(text), phrase);
}

// The fallback is imageOnly, although the enum also has an any value, which must be asked for by
// name. A partial match doesn't count: "video" isn't read as video_only.
void TypesTest::verificationMode_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<VerificationModeType>("mode");

    QTest::newRow("video only capitals") << "VIDEO_ONLY" << VerificationModeType::videoOnly;
    QTest::newRow("image only") << "image_only" << VerificationModeType::imageOnly;
    QTest::newRow("any") << "Any" << VerificationModeType::any;
    QTest::newRow("empty") << "" << VerificationModeType::imageOnly;
    QTest::newRow("unknown") << "video" << VerificationModeType::imageOnly;
    // clang-format on
}

void TypesTest::verificationMode()
{
    QFETCH(QString, text);
    QFETCH(VerificationModeType, mode);
    QCOMPARE(verificationModeFromString(text), mode);
}

// Starts only a QCoreApplication, so a test added here can't use windows, fonts or pixmaps; those
// need QTEST_MAIN.
QTEST_GUILESS_MAIN(TypesTest)
#include "tst_types.moc"
