/*
 * Checks the OCR form's rules as plain functions: texts and field lists go in, and a verdict, a
 * date text or a submission body comes out. The helpers at the top turn table cells into what the
 * rules take: keys into field models, names into texts set to N/A, JSON text into variants. The
 * current time is a fixed value handed to the date checks. Two things are shared between tests,
 * the default locale and the global service list, so the kit is reset before each test and the
 * locale after it.
 */
#include "NimbraPro/KitState.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/ocr/OCRFormRules.h"

#include <QJsonDocument>
#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::OCRFormRules;

namespace {

// Gives the shapes a reply can take: a map for an object, a list for an array, and the text itself
// for anything else. Calling toMap() on the last two yields an empty map, which body() uses to
// notice a broken table entry.
QVariant rulesJson(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isObject())
        return document.object().toVariantMap();
    if (document.isArray())
        return document.array().toVariantList();
    return QString::fromUtf8(text);
}

// The models carry a type and no value. Which keys appear in a submission follows from this list;
// what they hold comes from FormTexts.
std::vector<OCRFieldModelPtr> fieldsFor(const QStringList &keys)
{
    std::vector<OCRFieldModelPtr> fields;
    for (const QString &key : keys) {
        auto field = std::make_shared<OCRFieldModel>();
        field->type = inputTypeOCRFromKey(key);
        fields.push_back(field);
    }
    return fields;
}

// Some entries are changed on their way into the body: the padded date of birth arrives as
// 1990-02-03 and the code ES as es, while a middle name of two blanks arrives unchanged. The
// country is not set here; body() adds it.
FormTexts filledTexts()
{
    FormTexts texts;
    texts.fullName = QStringLiteral("Ana Ruiz");
    texts.firstName = QStringLiteral("Ana");
    texts.middleName = QStringLiteral("  ");
    texts.lastName = QStringLiteral("Ruiz");
    texts.dateOfBirth = QStringLiteral(" 1990-02-03 ");
    texts.issueDate = QStringLiteral("2020-01-01");
    texts.expiryDate = QStringLiteral("2030-01-01");
    texts.incorporationDate = QStringLiteral("2001-05-06");
    texts.gender = QStringLiteral("Female");
    texts.documentNumber = QStringLiteral("X123");
    texts.nationality = QStringLiteral("Spain");
    texts.nationalityCode = QStringLiteral("ES");
    texts.address = QStringLiteral("1 Calle Mayor, Madrid");
    texts.businessName = QStringLiteral("Ruiz SL");
    texts.companyName = QStringLiteral("Ruiz Holding");
    texts.companyRegistrationNumber = QStringLiteral("B123");
    return texts;
}

// Puts "N/A" into the named fields, as the switches do.
FormTexts notApplicable(FormTexts texts, const QStringList &fields)
{
    // texts is a copy, so the caller's set stays filled. A name outside this chain ends the run
    // through qFatal, since a mistyped table entry would otherwise leave the texts untouched and
    // test the wrong case.
    const QString na = notApplicableText;
    for (const QString &field : fields) {
        if (field == "first_name")
            texts.firstName = na;
        else if (field == "full_name")
            texts.fullName = na;
        else if (field == "dob")
            texts.dateOfBirth = na;
        else if (field == "gender")
            texts.gender = na;
        else if (field == "address")
            texts.address = na;
        else if (field == "nationality")
            texts.nationality = na;
        else if (field == "document_number")
            texts.documentNumber = na;
        else if (field == "expiry_date")
            texts.expiryDate = na;
        else
            qFatal("no such field in the table");
    }
    return texts;
}

const QStringList documentFields { "first_name", "middle_name", "last_name", "dob", "document_number", "gender",
    "expiry_date", "issue_date", "nationality" };
// A fixed noon on 15 June 2026 keeps today and tomorrow, 15 and 16 June, constant in the date
// tables whatever day the tests run.
const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));

void addService(const char *key)
{
    auto service = std::make_shared<ServiceModel>();
    service->key = QString::fromLatin1(key);
    ServicesConfiguration::shared().allServices.push_back(service);
}

QStringList serviceKeys()
{
    QStringList keys;
    for (const ServiceModelPtr &service : ServicesConfiguration::shared().allServices)
        keys.append(service->key);
    return keys;
}

} // namespace

// The OCR form's rules without its screen: what the fields take, the dates and their checks,
// the submission body and the reading of its reply.
class OCRFormRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetKit(); }
    // wireDatesIgnoreTheLocale() changes the default locale of the whole process; setting it here
    // also works when a comparison ends that test early.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void letterSet()
    {
        // Counts code points, 303, and UTF-8 bytes, 599. The two catch more than one would:
        // swapping a letter for one with a longer encoding keeps the first number and changes the
        // second.
        QCOMPARE(nameLetters().toUcs4().size(), 303);
        QCOMPARE(nameLetters().toUtf8().size(), 599);
    }

    void edit_data()
    {
        // start and length mark the part of current that replacement takes the place of, so length
        // 0 inserts and an empty replacement deletes.
        QTest::addColumn<TextInputKind>("kind");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("accepted");
        const auto name = TextInputKind::name;
        const QString hundred(100, u'a');
        QTest::newRow("Jean") << name << "" << 0 << 0 << "Jean" << true;
        // A name takes letters and blanks, but no hyphen, apostrophe or digit; one such character
        // refuses the whole edit.
        QTest::newRow("Jean-Luc") << name << "Jean" << 4 << 0 << "-Luc" << false;
        QTest::newRow("O'Brien") << name << "O" << 1 << 0 << "'" << false;
        QTest::newRow("digit") << name << "R" << 1 << 0 << "2" << false;
        QTest::newRow("Mary Ann") << name << "" << 0 << 0 << "Mary Ann" << true;
        QTest::newRow("José") << name << "" << 0 << 0 << u"Jos\u00e9"_qs << true;
        // Membership goes by exact code point. The small é is accepted and the capital É is not;
        // the same é written as e plus U+0301 fails, because the combining mark is not a member by
        // itself.
        QTest::newRow("É upper case") << name << "" << 0 << 0 << u"\u00c9mile"_qs << false;
        QTest::newRow("combining accent") << name << "Jos" << 3 << 0 << u"e\u0301"_qs << false;
        QTest::newRow("Иван") << name << "" << 0 << 0 << u"Иван"_qs << true;
        QTest::newRow("محمد") << name << "" << 0 << 0 << u"محمد"_qs << true;
        QTest::newRow("अजय") << name << "" << 0 << 0 << u"अजय"_qs << true;
        QTest::newRow("राम vowel sign") << name << "" << 0 << 0 << u"राम"_qs << false;
        QTest::newRow("你好") << name << "" << 0 << 0 << u"你好"_qs << true;
        QTest::newRow("王") << name << "" << 0 << 0 << u"王"_qs << false;
        // The limit for names is 100, measured on the result of the edit: 99 + 1 passes, 100 + 1
        // does not, and 100 - 1 + 1 passes again.
        QTest::newRow("100th character") << name << hundred.left(99) << 99 << 0 << "b" << true;
        QTest::newRow("101st character") << name << hundred << 100 << 0 << "b" << false;
        QTest::newRow("paste over 100") << name << "" << 0 << 0 << QString(101, u'a') << false;
        QTest::newRow("replace within 100") << name << hundred << 0 << 1 << "b" << true;
        // The text is already one over the limit at 101. Taking one away leaves 100, so a text
        // that is too long can still be shortened.
        QTest::newRow("deletion") << name << hundred + "a" << 0 << 1 << "" << true;
        // Start 2 plus length 2 ends at 4, beyond the 3 characters of abc, and is refused rather
        // than cut to fit.
        QTest::newRow("range outside") << name << "abc" << 2 << 2 << "" << false;
        QTest::newRow("negative start") << name << "abc" << -1 << 0 << "a" << false;
        // Business names end at 254 characters and other fields at 120: 253 + 1 passes, 254 + 1
        // and 120 + 1 fail. The hyphen refused in a name is accepted here.
        QTest::newRow("business 254") << TextInputKind::businessName << QString(253, u'x') << 253 << 0 << "-" << true;
        QTest::newRow("business 255") << TextInputKind::businessName << QString(254, u'x') << 254 << 0 << "-" << false;
        QTest::newRow("other 121") << TextInputKind::other << QString(120, u'x') << 120 << 0 << "1" << false;
        // Counted as the user sees characters: an accented letter in two units is one.
        QTest::newRow("other 120 graphemes")
            << TextInputKind::other << QString(119, u'x') << 119 << 0 << u"e\u0301"_qs << true;
        // A flag is two code points and four UTF-16 units, yet one visible character: 118 + 2 =
        // 120 passes.
        QTest::newRow("flags") << TextInputKind::other << QString(118, u'x') << 118 << 0 << u"🇫🇷🇪🇸"_qs << true;
    }
    void edit()
    {
        QFETCH(TextInputKind, kind);
        QFETCH(QString, current);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, replacement);
        QFETCH(bool, accepted);
        QCOMPARE(acceptsEdit(kind, current, start, length, replacement), accepted);
    }

    void wireDatesIgnoreTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shownPart");
        QTest::newRow("Arabic") << "ar_EG" << u"٢٠٣١"_qs;
        QTest::newRow("Thai") << "th_TH" << u"มีนาคม"_qs;
    }
    void wireDatesIgnoreTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shownPart);
        // The two wire functions take no locale, so changing the default shows whether they pick
        // it up.
        QLocale::setDefault(QLocale(locale));
        const QDate date(2031, 3, 5);
        QCOMPARE(wireDateText(date), QStringLiteral("2031-03-05"));
        QCOMPARE(parseWireDate(QStringLiteral("2031-03-05")), std::optional<QDate>(date));
        const QString shown = shownDateText(date, QLocale());
        QVERIFY2(shown.contains(shownPart), qPrintable(shown));
        // What the user sees never goes back on the wire.
        QCOMPARE(parseWireDate(shown), std::nullopt);
        // Here the digits decide: where the locale's zero is the ASCII 0, the text equals the wire
        // form and parses; with Arabic digits it does not.
        QCOMPARE(parseWireDate(QLocale().toString(date, QStringLiteral("yyyy-MM-dd"))).has_value(),
            QLocale().zeroDigit() == u"0"_qs);
    }

    void otherCalendarsAreOnlyShown()
    {
        const QDate date(2031, 3, 5);
        // 5 March 2031 lies before the Persian new year, which falls around 20 March, so the year
        // is 2031 - 622 = 1409 and not yet 1410.
        const QString shown
            = shownDateText(date, QLocale(QLocale::Persian, QLocale::Iran), QCalendar(QCalendar::System::Jalali));
        QVERIFY2(shown.contains(u"۱۴۰۹"_qs), qPrintable(shown)); // the Jalali year
        QCOMPARE(wireDateText(date), QStringLiteral("2031-03-05"));
    }

    void wireTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::newRow("date") << "1990-01-31" << true;
        QTest::newRow("N/A") << "N/A" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("card expiry") << "2031-03" << false;
        QTest::newRow("no such day") << "2023-02-29" << false;
        QTest::newRow("Arabic digits") << u"١٩٩٠-٠١-٣١"_qs << false;
        // parseWireDate() does not trim. A padded date of birth still reaches the submission in
        // wire form, because the blanks are taken off while the body is built.
        QTest::newRow("padded") << " 1990-01-31" << false;
    }
    void wireTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QCOMPARE(parseWireDate(text).has_value(), parses);
    }

    void cardExpiryAndStartDates()
    {
        QCOMPARE(cardExpiryText(2031, 3), QStringLiteral("2031-03"));
        // The year follows the given day: 2026 - 1 for issue and 2026 + 1 for expiry, both on 1
        // January. Birth and incorporation start from a fixed 1990-01-01.
        QCOMPARE(defaultDateText(DateField::issueDate, now.date()), QStringLiteral("2025-01-01"));
        QCOMPARE(defaultDateText(DateField::expiryDate, now.date()), QStringLiteral("2027-01-01"));
        QCOMPARE(defaultDateText(DateField::dateOfBirth, now.date()), QStringLiteral("1990-01-01"));
        QCOMPARE(defaultDateText(DateField::incorporationDate, now.date()), QStringLiteral("1990-01-01"));
    }

    void crossDates_data()
    {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("issue");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("incorporation");
        QTest::addColumn<int>("field"); // -1: passes
        QTest::addColumn<QString>("phraseId");
        const int birth = int(DateField::dateOfBirth), issue = int(DateField::issueDate),
                  expiry = int(DateField::expiryDate), incorporation = int(DateField::incorporationDate);
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "" << -1 << "";
        QTest::newRow("consistent") << "1990-01-01"
                                    << "2020-01-01"
                                    << "2030-01-01"
                                    << "2001-01-01" << -1 << "";
        QTest::newRow("birth today") << "2026-06-15"
                                     << ""
                                     << ""
                                     << "" << -1 << "";
        QTest::newRow("birth tomorrow") << "2026-06-16"
                                        << ""
                                        << ""
                                        << "" << birth << "1462";
        // When issue and expiry contradict each other, the failure is put on the expiry field,
        // whereas an issue before birth is reported on the issue field.
        QTest::newRow("issue after expiry") << ""
                                            << "2025-01-01"
                                            << "2024-01-01"
                                            << "" << expiry << "1058";
        QTest::newRow("issue in future") << ""
                                         << "2027-01-01"
                                         << "2030-01-01"
                                         << "" << issue << "1462";
        QTest::newRow("issue before birth") << "2000-01-01"
                                            << "1999-01-01"
                                            << ""
                                            << "" << issue << "1057";
        QTest::newRow("incorporation future") << ""
                                              << ""
                                              << ""
                                              << "2026-06-16" << incorporation << "1462";
        // Two rules are broken at once: the birth lies in the future and the issue after the
        // expiry. One failure is returned, and the birth comes before the pair.
        QTest::newRow("birth first") << "2027-01-01"
                                     << "2025-01-01"
                                     << "2024-01-01"
                                     << "" << birth << "1462";
        // An entry that does not parse as a full date drops out of the comparison. With N/A as
        // birth nothing is left to measure 1999 against; in the next row 2024-01 is not compared
        // with 2025-01-01, although it is earlier.
        QTest::newRow("N/A birth") << "N/A"
                                   << "1999-01-01"
                                   << ""
                                   << "" << -1 << "";
        QTest::newRow("card expiry") << ""
                                     << "2025-01-01"
                                     << "2024-01"
                                     << "" << -1 << "";
    }
    void crossDates()
    {
        QFETCH(QString, birth);
        QFETCH(QString, issue);
        QFETCH(QString, expiry);
        QFETCH(QString, incorporation);
        QFETCH(int, field);
        QFETCH(QString, phraseId);
        // The four texts go in by position: birth, issue, expiry, incorporation. As all are
        // strings, the compiler would not notice two of them swapped.
        const std::optional<DateCheckFailure> result = crossDateCheck({ birth, issue, expiry, incorporation }, now);
        if (field < 0)
            QCOMPARE(result, std::nullopt);
        else
            QCOMPARE(result, std::optional(DateCheckFailure { DateField(field), phraseId }));
    }

    void pickedDates_data()
    {
        QTest::addColumn<DateField>("field");
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QString>("phraseId"); // empty: passes
        // The check at picking time names other phrases than crossDateCheck() for the same clash:
        // a future birth is 3442 here and 1462 there; an issue after the expiry is 3441 here, and
        // 1058 on the expiry field there.
        QTest::newRow("birth tomorrow") << DateField::dateOfBirth << QDate(2026, 6, 16) << "3442";
        QTest::newRow("birth past") << DateField::dateOfBirth << QDate(1990, 6, 16) << "";
        QTest::newRow("issue future") << DateField::issueDate << QDate(2026, 7, 1) << "1462";
        QTest::newRow("issue before birth") << DateField::issueDate << QDate(1980, 1, 1) << "1057";
        QTest::newRow("issue after expiry") << DateField::issueDate << QDate(2025, 1, 1) << "3441";
        QTest::newRow("issue fits") << DateField::issueDate << QDate(2020, 1, 1) << "";
        QTest::newRow("expiry before issue") << DateField::expiryDate << QDate(2019, 1, 1) << "1058";
        QTest::newRow("expiry after issue") << DateField::expiryDate << QDate(2029, 1, 1) << "";
        QTest::newRow("incorporation tomorrow") << DateField::incorporationDate << QDate(2026, 6, 16) << "1462";
    }
    void pickedDates()
    {
        QFETCH(DateField, field);
        QFETCH(QDate, picked);
        QFETCH(QString, phraseId);
        // The form's present entries. A picked date is weighed against the other fields, so an
        // issue date of 2025-01-01, though past, fails against the expiry of 2024-01-01.
        const FormDates dates { "1990-01-01", "2020-01-01", "2024-01-01", "" };
        const std::optional<DateCheckFailure> result = pickedDateCheck(field, picked, dates, now);
        if (phraseId.isEmpty())
            QCOMPARE(result, std::nullopt);
        else
            QCOMPARE(result, std::optional(DateCheckFailure { field, phraseId }));
    }

    void genderAndCard()
    {
        QCOMPARE(genderCode("Male"), "M");
        QCOMPARE(genderCode("Female"), "F");
        // The two directions are not mirror images: Others gives O, while O is shown as Other. An
        // input outside the known ones, such as N/A or a lower-case m, gives an empty text.
        QCOMPARE(genderCode("Others"), "O");
        QCOMPARE(genderCode("N/A"), "");
        QCOMPARE(genderCode(""), "");
        QCOMPARE(genderShownText("O"), "Other");
        QCOMPARE(genderShownText("m"), "");
        // The first four and last two digits stay, with ten asterisks between them: 4 + 10 + 2 =
        // 16. Five digits give no value at all, and joining the parts gives an empty text when the
        // first or the last one is short.
        QCOMPARE(maskedCardNumber("4111222233334444"), std::optional<QString>("4111**********44"));
        QCOMPARE(maskedCardNumber("41112"), std::nullopt);
        QCOMPARE(cardNumberValue("4111", "**********", "44"), "4111**********44");
        QCOMPARE(cardNumberValue("4111", "**********", "4"), "");
        QCOMPARE(cardNumberValue("411", "**********", "44"), "");
    }

    void body_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("notApplicable");
        QTest::addColumn<bool>("autoBackgroundChecks");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("carriesBackgroundChecks");
        // Shared pieces of the expected JSON, with the values as they are sent: Female becomes F,
        // and nationality is the code in lower case, not the shown name Spain.
        const QString document = R"("dob": "1990-02-03", "document_number": "X123", "gender": "F",
            "expiry_date": "2030-01-01", "issue_date": "2020-01-01", "nationality": "es")";
        const QString names = R"("name": {"first_name": "Ana", "middle_name": "  ", "last_name": "Ruiz"})";
        QTest::newRow("document") << "document" << documentFields << QStringList() << false
                                  << "{\"document\": {" + document + ", " + names + "}}" << false;
        QTest::newRow("document with background check") << "document" << documentFields << QStringList() << true
                                                        << "{\"document\": {" + document + ", " + names
                + "}, \"background_checks\": {\"dob\": \"1990-02-03\", " + names + "}}"
                                                        << true;
        // A first name of N/A is sent as an empty text and keeps the background check out, even
        // though autoBackgroundChecks is true in this row.
        QTest::newRow("first name N/A") << "document" << documentFields << QStringList { "first_name" } << true
                                        << "{\"document\": {" + document
                + R"(, "name": {"first_name": "", "middle_name": "  ", "last_name": "Ruiz"}}})"
                                        << false;
        QTest::newRow("birth N/A") << "document" << QStringList { "dob" } << QStringList { "dob" } << true
                                   << R"({"document": {"dob": ""}})" << false;
        // N/A in gender, nationality or expiry date empties those document keys but does not hold
        // back the background check, which here has just the date of birth to carry.
        QTest::newRow("N/A outside the background check")
            << "document" << QStringList { "dob", "gender", "nationality", "expiry_date" }
            << QStringList { "gender", "nationality", "expiry_date" } << true
            << R"({"document": {"dob": "1990-02-03", "gender": "", "nationality": "", "expiry_date": ""},
                  "background_checks": {"dob": "1990-02-03"}})"
            << true;
        // The extra check goes with the service key document: the second document is sent alone,
        // although the row asks for the check.
        QTest::newRow("second document")
            << "document_two" << QStringList { "full_name", "dob" } << QStringList() << true
            << R"({"document_two": {"dob": "1990-02-03", "name": {"full_name": "Ana Ruiz"}}})" << false;
        QTest::newRow("address") << "address" << QStringList { "address" } << QStringList() << false
                                 << R"({"address": {"full_address": "1 Calle Mayor, Madrid"}})" << false;
        QTest::newRow("address N/A") << "address" << QStringList { "address" } << QStringList { "address" } << false
                                     << R"({"address": {"full_address": ""}})" << false;
        // When the background check is itself the service, nothing is carried along and the flag
        // stays false. It tells of an added check, not of the key being present.
        QTest::newRow("background check")
            << "background_checks" << QStringList { "first_name", "dob" } << QStringList() << true
            << R"({"background_checks": {"dob": "1990-02-03", "name": {"first_name": "Ana"}}})" << false;
        QTest::newRow("aml") << "aml_for_businesses" << QStringList { "business_name", "business_incorporation_date" }
                             << QStringList() << false << R"({"aml_for_businesses": {"business_name": "Ruiz SL",
                                   "business_incorporation_date": "2001-05-06"}})"
                             << false;
        QTest::newRow("kyb") << "kyb" << QStringList { "company_name", "company_registration_number" } << QStringList()
                             << false << R"({"kyb": {"company_name": "Ruiz Holding", "country": "es",
                                   "company_registration_number": "B123"}})"
                             << false;
        // The country goes out together with the company name: texts.country is es in this row
        // too, yet without that field the key is missing.
        QTest::newRow("kyb without company name")
            << "kyb" << QStringList { "company_registration_number" } << QStringList() << false
            << R"({"kyb": {"company_registration_number": "B123"}})" << false;
        // A face service gets neither fields nor a background check; request_id and source, which
        // body() adds to the expectation, are all that is left.
        QTest::newRow("other service") << "face" << documentFields << QStringList() << true << "{}" << false;
    }
    void body()
    {
        QFETCH(QString, service);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, notApplicable);
        QFETCH(bool, autoBackgroundChecks);
        QFETCH(QString, expected);
        QFETCH(bool, carriesBackgroundChecks);
        // The fetched variable of the same name hides the helper, so the leading :: is needed to
        // reach the function.
        FormTexts texts = ::notApplicable(filledTexts(), notApplicable);
        texts.country = QStringLiteral("es");
        const SubmissionBody built = submissionBody(
            service, "ref-1", fieldsFor(fields), texts, autoBackgroundChecks && !namesOrBirthNotApplicable(texts));
        // A typing error in the table would turn into an empty map and could pass for a service
        // without fields. The check below lets an empty map through for {} alone.
        QVariantMap wanted = rulesJson(expected.toUtf8()).toMap();
        QVERIFY2(!expected.isEmpty() && (expected == "{}" || !wanted.isEmpty()), "bad table JSON");
        wanted.insert("request_id", "ref-1");
        wanted.insert("source", "user");
        QCOMPARE(built.body, wanted);
        QCOMPARE(built.carriesBackgroundChecks, carriesBackgroundChecks);
    }

    void namesOrBirthGivenAsNotApplicable_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("notApplicable");
        QTest::newRow("full name") << "full" << true;
        QTest::newRow("first name") << "first" << true;
        QTest::newRow("middle name") << "middle" << true;
        QTest::newRow("last name") << "last" << true;
        QTest::newRow("date of birth with blanks") << "birth" << true;
        QTest::newRow("gender") << "gender" << false;
        QTest::newRow("document number") << "number" << false;
    }
    void namesOrBirthGivenAsNotApplicable()
    {
        QFETCH(QString, field);
        QFETCH(bool, notApplicable);
        FormTexts texts = filledTexts();
        QVERIFY(!namesOrBirthNotApplicable(texts));
        // The last branch takes the remaining name, number. The date of birth gets N/A with a
        // blank before and a tab after it: surrounding white space does not count.
        QString *text = field == "full" ? &texts.fullName
            : field == "first"          ? &texts.firstName
            : field == "middle"         ? &texts.middleName
            : field == "last"           ? &texts.lastName
            : field == "birth"          ? &texts.dateOfBirth
            : field == "gender"         ? &texts.gender
                                        : &texts.documentNumber;
        *text = field == "birth" ? QStringLiteral(" N/A\t") : notApplicableText;
        QCOMPARE(namesOrBirthNotApplicable(texts), notApplicable);
    }

    void cardNumberBody_data()
    {
        QTest::addColumn<QString>("lastTwo");
        QTest::addColumn<QString>("sent");
        QTest::newRow("complete") << "44"
                                  << "4111**********44";
        QTest::newRow("short") << "4"
                               << "";
    }
    void cardNumberBody()
    {
        QFETCH(QString, lastTwo);
        QFETCH(QString, sent);
        // documentNumber stays X123 in these texts. With cardNumberInParts set, the number comes
        // from the three parts instead: 44 completes it, while 4 leaves the last part short and
        // the result empty.
        FormTexts texts = filledTexts();
        texts.cardNumberInParts = true;
        texts.cardFirstFour = "4111";
        texts.cardAsterisks = "**********";
        texts.cardLastTwo = lastTwo;
        const SubmissionBody built = submissionBody("document", "r", fieldsFor({ "document_number" }), texts, false);
        QCOMPARE(built.body.value("document").toMap().value("document_number").toString(), sent);
    }

    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("error false") << R"({"error": false})" << true;
        QTest::newRow("error text false") << R"({"error": "false"})" << true;
        QTest::newRow("error true") << R"({"error": true})" << false;
        QTest::newRow("error text") << R"({"error": "bad dob"})" << false;
        // Acceptance needs an error entry that reads as false. Without one the reply is refused,
        // whatever its message says, and the Failed map in the next row has no such entry either.
        QTest::newRow("no error") << R"({"message": "ok"})" << false;
        QTest::newRow("transport failure") << R"({"Failed": "offline"})" << false;
        QTest::newRow("list") << R"([{"error": false}])" << false;
        QTest::newRow("not JSON") << "<html>502</html>" << false;
    }
    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, accepted);
        QCOMPARE(submissionAccepted(rulesJson(reply.toUtf8())), accepted);
    }

    // An offline press, then N/A, then a refused and an accepted press: the background check
    // service leaves the flow only with the accepted body that carried it.
    void backgroundCheckServiceStaysUntilAccepted()
    {
        addService("document");
        addService("background_checks");
        const auto fields = fieldsFor(documentFields);
        const QStringList flow { "document", "background_checks" };

        // Building a body has no effect on the service list, so a press that is not sent leaves
        // the flow as it was.
        const SubmissionBody offline = submissionBody("document", "r", fields, filledTexts(), true);
        QVERIFY(offline.carriesBackgroundChecks); // built, never sent
        QCOMPARE(serviceKeys(), flow);

        const FormTexts firstNameNA = notApplicable(filledTexts(), { "first_name" });
        const SubmissionBody withNA
            = submissionBody("document", "r", fields, firstNameNA, !namesOrBirthNotApplicable(firstNameNA));
        QVERIFY(!withNA.carriesBackgroundChecks);
        QVERIFY(submissionAccepted(rulesJson(R"({"error": false})")));
        // The reply is accepted, but this body held no background check, so that service stays in
        // the flow, still to be done by itself.
        completeAcceptedSubmission(withNA);
        QCOMPARE(serviceKeys(), flow);

        // After the refused reply completeAcceptedSubmission() is not called and the list stays
        // whole. The call further down stands for the accepted press, and the body's flag then
        // takes the service off the list.
        const SubmissionBody again = submissionBody("document", "r", fields, filledTexts(), true);
        QVERIFY(again.body.contains("background_checks"));
        QVERIFY(!submissionAccepted(rulesJson(R"({"error": true})")));
        QCOMPARE(serviceKeys(), flow);
        completeAcceptedSubmission(again);
        QCOMPARE(serviceKeys(), QStringList { "document" });
    }
};

// This main creates a QCoreApplication, which is enough as the tests use no widgets. The include
// below it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(OCRFormRulesTest)
#include "tst_ocrformrules.moc"
