/*
 * Holds the rules of an OCR form as free functions: which edits are accepted, how dates are
 * written, read and compared, and how the form's texts become a request body. Dates travel as text
 * and are parsed at the moment of comparison; text that is not a full date simply drops out of the
 * check. A FormTexts and the field list go into submissionBody(), whose result goes to
 * completeAcceptedSubmission() after the reply was accepted. That last step changes the shared
 * services configuration; the other functions only return a result.
 */
#include "OCRFormRules.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/server/ServiceReply.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>

namespace NimbraPro::OCRFormRules {

namespace {

// Built once, on first use, from nameLetters(). It holds whole code points rather than UTF-16
// units, so it can be matched against toUcs4() directly.
const QSet<char32_t> &nameScalars()
{
    static const QSet<char32_t> scalars = [] {
        const QList<uint> list = nameLetters().toUcs4();
        return QSet<char32_t>(list.cbegin(), list.cend());
    }();
    return scalars;
}

// The comparison is exact, so text with blanks around it has to go through trimmedBlanks() first,
// as the dates do.
QString unlessNotApplicable(const QString &text)
{
    return text == notApplicableText ? QString() : text;
}

// Midnight at the start of the day in local time, so a date of today is not later than now. Empty
// text, "N/A" or a card's "2027-03" gives no value, and the checks then skip that date.
std::optional<QDateTime> startOf(const QString &text)
{
    if (const std::optional<QDate> date = parseWireDate(text))
        return date->startOfDay();
    return std::nullopt;
}

DateCheckFailure failure(DateField field, const char *phraseId)
{
    return { field, QString::fromLatin1(phraseId) };
}

} // namespace

// Strips spaces and tabs only; line breaks stay, unlike with QString::trimmed(). Text made up of
// blanks alone becomes empty.
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

const QString &nameLetters()
{
    static const QString letters = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz áàâäãåāăąćčçéèêëēėęíìîïīįłńñóòôöõøōőúùûüūůýÿßæœñçğıšžΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψωАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюяءآأؤإئابةتثجحخدذرزسشصضطظعغفقكلمنهوي 你好，世界！अआइईउऊऋएऐओऔकखगघचछजझटठडढतथदधनपफबभमयरलवशषसह");
    return letters;
}

// One code point outside the list refuses the whole text: "Ann Lee" passes, "Ann2" fails on the
// digit. Empty text passes, which lets acceptsEdit() allow deletions.
bool isNameText(const QString &text)
{
    const QSet<char32_t> &scalars = nameScalars();
    for (const char32_t scalar : text.toUcs4()) {
        if (!scalars.contains(scalar))
            return false;
    }
    return true;
}

// Counts characters as a user sees them, not UTF-16 units: an "e" followed by a combining accent
// is two units but one character, and so is a CR LF pair.
int userCharacterCount(const QString &text)
{
    // Plain ASCII without CR LF pairs has one character per unit; skip the boundary search.
    bool simple = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c == u'\r') {
            simple = false;
            break;
        }
    }
    if (simple)
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at position 0 and each call moves to the end of one character, so the
    // number of moves is the count; -1 means the end was passed.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int maximumLength(TextInputKind kind)
{
    switch (kind) {
    case TextInputKind::name:
        return 100;
    case TextInputKind::businessName:
        return 254;
    case TextInputKind::other:
        break;
    }
    return 120;
}

// Judges an edit before it happens. `start` and `length` are UTF-16 positions in `current`. A name
// that already has 100 characters accepts 3 in place of a selected 3, but 4 would make 101 and are
// refused.
bool acceptsEdit(TextInputKind kind, const QString &current, int start, int length, const QString &replacement)
{
    // The sum is widened to qsizetype first, so two large ints cannot overflow and slip past the
    // bound.
    if (start < 0 || length < 0 || qsizetype(start) + length > current.size())
        return false;
    // Only the new text is checked, so a name that was filled in with other characters can still
    // be edited.
    if (kind == TextInputKind::name && !isNameText(replacement))
        return false;
    QString proposed = current;
    proposed.replace(start, length, replacement);
    return userCharacterCount(proposed) <= maximumLength(kind);
}

// 7 March 2024 gives "2024-03-07", which parseWireDate() reads back; an invalid date gives empty
// text.
QString wireDateText(QDate date)
{
    if (!date.isValid())
        return {};
    // QDate counts in the Gregorian calendar; the digits are written by hand so that no locale
    // takes part.
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

std::optional<QDate> parseWireDate(const QString &text)
{
    // `[0-9]` and not `\d` keeps this to plain ASCII digits, and the widths are fixed: "2024-3-7"
    // is not a date here.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks the shape only. "2023-02-30" matches it, but no such day exists, so
    // isValid() has to refuse it.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Year 2027 and month 3 give "2027-03", the short form that OCRDateField shows as month and year.
// The month is not checked, so the caller must pass 1 to 12.
QString cardExpiryText(int year, int month)
{
    return QString::asprintf("%04d-%02d", year, month);
}

QString shownDateText(QDate date, const QLocale &locale, QCalendar calendar)
{
    return locale.toString(date, QLocale::LongFormat, calendar);
}

// For a day in 2025 the issue date starts at 2024-01-01 and the expiry date at 2026-01-01, so the
// two are in order and on either side of today. The other two dates do not depend on `today`.
QString defaultDateText(DateField field, QDate today)
{
    switch (field) {
    case DateField::issueDate:
        return QString::number(today.year() - 1) + QStringLiteral("-01-01");
    case DateField::expiryDate:
        return QString::number(today.year() + 1) + QStringLiteral("-01-01");
    case DateField::dateOfBirth:
    case DateField::incorporationDate:
        break;
    }
    return QStringLiteral("1990-01-01");
}

// Returns the first failure in the order below, so one problem is reported at a time. A comparison
// runs only when its dates could be parsed, and equal dates pass.
std::optional<DateCheckFailure> crossDateCheck(const FormDates &dates, const QDateTime &now)
{
    const std::optional<QDateTime> birth = startOf(dates.dateOfBirth);
    const std::optional<QDateTime> issue = startOf(dates.issueDate);
    const std::optional<QDateTime> expiry = startOf(dates.expiryDate);
    const std::optional<QDateTime> incorporation = startOf(dates.incorporationDate);
    if (birth && *birth > now)
        return failure(DateField::dateOfBirth, "1462");
    // An issue date of 2021-01-01 with an expiry of 2020-01-01 is reported on the expiry field,
    // before the issue date is looked at by itself.
    if (expiry && issue && *expiry < *issue)
        return failure(DateField::expiryDate, "1058");
    if (issue && *issue > now)
        return failure(DateField::issueDate, "1462");
    if (issue && expiry && *issue > *expiry)
        return failure(DateField::issueDate, "3441");
    if (issue && birth && *issue < *birth)
        return failure(DateField::issueDate, "1057");
    if (incorporation && *incorporation > now)
        return failure(DateField::incorporationDate, "1462");
    return std::nullopt;
}

// Checks one new date against the others in `dates`; the entry there for `field` itself is not
// read, so it may still hold the old value. A failure always names the field being picked.
std::optional<DateCheckFailure> pickedDateCheck(
    DateField field, QDate picked, const FormDates &dates, const QDateTime &now)
{
    const QDateTime date = picked.startOfDay();
    switch (field) {
    // Compared with now alone. A birth date later than the issue date is left to crossDateCheck().
    case DateField::dateOfBirth:
        if (date > now)
            return failure(field, "3442");
        break;
    case DateField::issueDate: {
        const std::optional<QDateTime> birth = startOf(dates.dateOfBirth);
        const std::optional<QDateTime> expiry = startOf(dates.expiryDate);
        if (date > now)
            return failure(field, "1462");
        if (birth && date < *birth)
            return failure(field, "1057");
        if (expiry && date > *expiry)
            return failure(field, "3441");
        break;
    }
    // Only the issue date limits it: a document that has already expired is accepted.
    case DateField::expiryDate: {
        const std::optional<QDateTime> issue = startOf(dates.issueDate);
        if (issue && date < *issue)
            return failure(field, "1058");
        break;
    }
    case DateField::incorporationDate:
        if (date > now)
            return failure(field, "1462");
        break;
    }
    return std::nullopt;
}

// Blanks around the code and its case do not matter, so " FR" finds an entry "fr". Entries without
// a code are skipped, and an empty code finds nothing.
std::optional<CountryModel> findNationality(const QString &code)
{
    const QString wanted = code.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const CountryModel &country : allowedCountries) {
        if (country.isoCode && country.isoCode->toLower() == wanted)
            return country;
    }
    return std::nullopt;
}

// Needs the fixed English text, not the translated one: "Male" gives "M". Empty text and text that
// begins with "N", such as "N/A", give no code.
QString genderCode(const QString &shownText)
{
    if (shownText.isEmpty() || shownText.front() == u'N')
        return {};
    return shownText.left(1);
}

QString genderShownText(const QString &code)
{
    // Shown in the host's language (HostLocalization.h).
    if (code == QLatin1String("M"))
        return QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Male"));
    if (code == QLatin1String("F"))
        return QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Female"));
    if (code == QLatin1String("O"))
        return QStringLiteral(QT_TRANSLATE_NOOP("Nimbra", "Other"));
    return {};
}

// Counts characters without the blanks around them; whether they are digits is not checked here.
bool cardNumberPartsComplete(const QString &firstFour, const QString &lastTwo)
{
    return userCharacterCount(trimmedBlanks(firstFour)) == 4 && userCharacterCount(trimmedBlanks(lastTwo)) == 2;
}

// "1234", "******" and "56" give "1234******56". If either end is incomplete the result is empty
// rather than part of a number.
QString cardNumberValue(const QString &firstFour, const QString &asterisks, const QString &lastTwo)
{
    return cardNumberPartsComplete(firstFour, lastTwo) ? firstFour + asterisks + lastTwo : QString();
}

std::optional<QString> maskedCardNumber(const QString &value)
{
    // Four characters from the front and two from the back need at least six, otherwise the same
    // ones would show twice.
    if (value.size() < 6)
        return std::nullopt;
    // The number of asterisks is fixed, so the result does not tell how long the value was:
    // "12345678" becomes "1234**********78".
    return value.left(4) + QStringLiteral("**********") + value.right(2);
}

// One such text among the five is enough. Empty text does not count.
bool namesOrBirthNotApplicable(const FormTexts &texts)
{
    const std::array personal { texts.fullName, texts.firstName, texts.middleName, texts.lastName,
        trimmedBlanks(texts.dateOfBirth) };
    return std::any_of(
        personal.cbegin(), personal.cend(), [](const QString &text) { return text == notApplicableText; });
}

// The field list decides which keys are sent and `texts` supplies their values. A field that is in
// the list but empty or not applicable is still sent, as empty text; a field that is not in the
// list is left out even if `texts` has a value for it.
SubmissionBody submissionBody(const QString &serviceKey, const QString &requestId,
    const std::vector<OCRFieldModelPtr> &fields, const FormTexts &texts, bool withBackgroundChecks)
{
    auto has = [&fields](const char *key) {
        const InputTypeOCR type = inputTypeOCRFromKey(QString::fromLatin1(key));
        return std::any_of(
            fields.cbegin(), fields.cend(), [type](const OCRFieldModelPtr &f) { return f && f->type == type; });
    };

    const std::array<std::pair<const char *, QString>, 4> names { {
        { "full_name", unlessNotApplicable(texts.fullName) },
        { "first_name", unlessNotApplicable(texts.firstName) },
        { "middle_name", unlessNotApplicable(texts.middleName) },
        { "last_name", unlessNotApplicable(texts.lastName) },
    } };
    const QString dateOfBirth = unlessNotApplicable(trimmedBlanks(texts.dateOfBirth));

    QVariantMap nameEntry;
    for (const auto &[key, value] : names) {
        if (has(key))
            nameEntry.insert(QString::fromLatin1(key), value);
    }
    // True as soon as the form has a name field, even when its value is empty.
    const bool hasName = !nameEntry.isEmpty();

    QString documentNumber;
    if (texts.cardNumberInParts)
        documentNumber = cardNumberValue(texts.cardFirstFour, texts.cardAsterisks, texts.cardLastTwo);
    else
        documentNumber = unlessNotApplicable(texts.documentNumber);
    // The shown text wins: when it says not applicable, a country code that is still held is not
    // sent. Otherwise "FR" goes out as "fr".
    const QString nationality = texts.nationality == notApplicableText || texts.nationalityCode.isEmpty()
        ? QString()
        : texts.nationalityCode.toLower();

    QVariantMap part;
    auto add = [&](const char *key, const QString &value) {
        if (has(key))
            part.insert(QString::fromLatin1(key), value);
    };
    add("dob", dateOfBirth);
    add("document_number", documentNumber);
    add("expiry_date", unlessNotApplicable(trimmedBlanks(texts.expiryDate)));
    add("gender", genderCode(texts.gender));
    add("issue_date", unlessNotApplicable(trimmedBlanks(texts.issueDate)));
    // Written out because the field's key and the sent key differ, which add() cannot express.
    if (has("address"))
        part.insert(QStringLiteral("full_address"), unlessNotApplicable(texts.address));
    add("nationality", nationality);
    add("business_name", texts.businessName);
    add("company_name", texts.companyName);
    // The country is no field of its own; it goes along with the company name, and only when it is
    // known.
    if (has("company_name") && !texts.country.isEmpty())
        part.insert(QStringLiteral("country"), texts.country);
    add("company_registration_number", texts.companyRegistrationNumber);
    add("business_incorporation_date", trimmedBlanks(texts.incorporationDate));
    if (hasName)
        part.insert(QStringLiteral("name"), nameEntry);

    SubmissionBody result;
    result.body = { { QStringLiteral("request_id"), requestId }, { QStringLiteral("source"), QStringLiteral("user") } };
    static const QStringList serviceKeys { QStringLiteral("document"), QStringLiteral("document_two"),
        QStringLiteral("address"), QStringLiteral("background_checks"), QStringLiteral("aml_for_businesses"),
        QStringLiteral("kyb") };
    // The service's key is also the name its part is sent under. With an unlisted or empty key the
    // collected values are left out of the body.
    if (serviceKeys.contains(serviceKey))
        result.body.insert(serviceKey, part);

    // Only the "document" service takes the extra checks along. They repeat the birth date and
    // names collected above, so both parts carry the same values.
    if (withBackgroundChecks && serviceKey == QLatin1String("document")) {
        QVariantMap backgroundChecks;
        if (has("dob"))
            backgroundChecks.insert(QStringLiteral("dob"), dateOfBirth);
        if (hasName)
            backgroundChecks.insert(QStringLiteral("name"), nameEntry);
        result.body.insert(QStringLiteral("background_checks"), backgroundChecks);
        // Travels with the body so that completeAcceptedSubmission() can tell later that the
        // checks were sent.
        result.carriesBackgroundChecks = true;
    }
    return result;
}

bool submissionAccepted(const QVariant &reply)
{
    return ServiceReply::succeeded(reply);
}

// Call it only after acceptance: the background check is dropped from the services because this
// body already carried its data. For a body without it nothing changes.
void completeAcceptedSubmission(const SubmissionBody &sent)
{
    if (sent.carriesBackgroundChecks)
        ServicesConfiguration::shared().removeBackgroundChecksService();
}

} // namespace NimbraPro::OCRFormRules
