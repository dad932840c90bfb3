/*
 * Runs table-driven checks on the ContactRules functions, which validate and mask a contact, size
 * the code entry and classify service replies. Most checks come in pairs: a data slot fills a
 * table of named rows, and the slot of the same name without the suffix runs once per row, fetches
 * the columns and makes its comparisons. Reply rows are written as raw JSON and go through a
 * helper that turns them into the variant shape the readers take, so the types of JSON values
 * matter as much as their content. Rows share no state, since each run builds the models it needs
 * locally.
 */
#include "NimbraPro/core/ServiceModel.h"
#include "NimbraPro/scenes/contact/ContactRules.h"

#include <QJsonDocument>
#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::ContactRules;

namespace {

// A reply as the HTTP client hands it over: the JSON body as a dictionary, or anything else.
QVariant reply(const char *json)
{
    // Text that does not parse gives a null document, which is neither an object nor an array, so
    // "<html>busy</html>" falls through both tests below and comes back as a plain string.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isObject())
        return document.object().toVariantMap();
    // Lists are kept as lists, so a reader can be shown a well-formed body that still has no keys
    // to look up.
    if (document.isArray())
        return document.array().toVariantList();
    return QString::fromUtf8(json);
}

} // namespace

// Validity, masks, code length and the readers of the contact, send, resend and check replies.
class ContactRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name through the meta-object: email_data() runs first to build
    // the table, then email() runs for each row. Renaming one of a pair without the other breaks
    // the link, and the test would then fetch columns that do not exist.
    void email_data();
    void email();
    void phone_data();
    void phone();
    void blanksAndLimits();
    void phoneMask_data();
    void phoneMask();
    void emailMask_data();
    void emailMask();
    void maskFollowsService();
    void codeLength_data();
    void codeLength();
    void sendReply_data();
    void sendReply();
    void resendReply_data();
    void resendReply();
    void checkReply_data();
    void checkReply();
    void contactReply_data();
    void contactReply();
    void helpTexts_data();
    void helpTexts();
};

void ContactRulesTest::email_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "jane.doe@example.org" << true;
    QTest::newRow("two letters at the end") << "a@b.io" << true;
    QTest::newRow("plus and percent") << "a+b%c@mail.example.co" << true;
    QTest::newRow("one letter at the end") << "a@b.c" << false;
    QTest::newRow("no dot after the at") << "jane@example" << false;
    QTest::newRow("no at") << "jane.example.org" << false;
    QTest::newRow("text after a valid address") << "jane@example.org junk" << false;
    QTest::newRow("text before a valid address") << "<x> jane@example.org" << false;
    QTest::newRow("two addresses") << "a@b.io,c@d.io" << false;
    QTest::newRow("digits at the end") << "jane@example.12" << false;
    QTest::newRow("empty") << "" << false;
    // clang-format on
}

void ContactRulesTest::email()
{
    // The name and type given to QFETCH must match the column added in the data slot, because Qt
    // Test aborts on an unknown column or a different type.
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidEmail(text), valid);
}

// The rows pin the lower bound from both sides: five digits are refused, six are accepted. Empty
// input is refused as well.
void ContactRulesTest::phone_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("five") << "12345" << false;
    QTest::newRow("six") << "123456" << true;
    QTest::newRow("ten") << "3001234567" << true;
    QTest::newRow("empty") << "" << false;
    // clang-format on
}

void ContactRulesTest::phone()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isPlausiblePhone(text), valid);
}

void ContactRulesTest::blanksAndLimits()
{
    // Only the space character is dropped, whether leading, trailing or in between. The tab
    // survives, so replacing the rule with one that strips all whitespace would fail here.
    QCOMPARE(withoutBlanks(QStringLiteral(" 300 123\t45 67 ")), QStringLiteral("300123\t4567"));
    // The flag picks between two limits, and both values are checked so that swapping the branches
    // is noticed.
    QCOMPARE(maximumInputLength(true), 64);
    QCOMPARE(maximumInputLength(false), 128);
}

// The local mask keeps the first three and last two characters and puts length minus six stars
// between them, which is one fewer than the characters hidden. Thirteen characters give seven
// stars and seven give one. Six give none, so "123456" becomes "12356" with the 4 dropped and no
// star in its place.
void ContactRulesTest::phoneMask_data()
{
    // clang-format off
    QTest::addColumn<QString>("dataToShow");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("masked");
    QTest::newRow("thirteen characters") << ""
                                         << "+923001234567"
                                         << "+92*******67";
    QTest::newRow("seven") << ""
                           << "1234567"
                           << "123*67";
    QTest::newRow("six") << ""
                         << "123456"
                         << "12356";
    QTest::newRow("five") << ""
                          << "12345"
                          << "12345";
    // Below five characters the kept head and tail would overlap, turning "1234" into "12334", so
    // short input must come back unchanged.
    QTest::newRow("four: shown as it is") << ""
                                          << "1234"
                                          << "1234";
    QTest::newRow("one") << ""
                         << "1"
                         << "1";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // A mask supplied by the service wins over the local one. The row can tell them apart because
    // the service text has five stars where masking this input locally would give seven.
    QTest::newRow("masked by the service") << "+92*****67"
                                           << "+923001234567"
                                           << "+92*****67";
    QTest::newRow("masked by the service, no input") << "+1***99"
                                                     << ""
                                                     << "+1***99";
    // clang-format on
}

void ContactRulesTest::phoneMask()
{
    QFETCH(QString, dataToShow);
    QFETCH(QString, input);
    QFETCH(QString, masked);
    QCOMPARE(maskedPhoneNumber(dataToShow, input), masked);
}

// Only the part before the at sign is masked: its first three characters stay, followed by length
// minus four stars. Nine characters give five stars and five give one; four give none, so "jane"
// is shown as "jan". The domain is always kept whole in these rows.
void ContactRulesTest::emailMask_data()
{
    // clang-format off
    QTest::addColumn<QString>("dataToShow");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("masked");
    QTest::newRow("nine-character local part") << ""
                                               << "janedoe99@example.org"
                                               << "jan*****@example.org";
    QTest::newRow("seven") << ""
                           << "janedoe@example.org"
                           << "jan***@example.org";
    QTest::newRow("five") << ""
                          << "janed@x.io"
                          << "jan*@x.io";
    QTest::newRow("four") << ""
                          << "jane@x.io"
                          << "jan@x.io";
    QTest::newRow("two") << ""
                         << "jo@x.io"
                         << "jo@x.io";
    // Without text on both sides of the at sign there is no address to split, so this row and the
    // next three expect the input back untouched.
    QTest::newRow("no at") << ""
                           << "janedoe"
                           << "janedoe";
    QTest::newRow("nothing before the at") << ""
                                           << "@example.org"
                                           << "@example.org";
    QTest::newRow("nothing after the at") << ""
                                          << "janedoe@"
                                          << "janedoe@";
    QTest::newRow("only an at") << ""
                                << "@"
                                << "@";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // The service mask keeps one letter where the local rule would keep three, which proves that
    // the supplied text was used.
    QTest::newRow("masked by the service") << "j***@example.org"
                                           << "janedoe@example.org"
                                           << "j***@example.org";
    // clang-format on
}

void ContactRulesTest::emailMask()
{
    QFETCH(QString, dataToShow);
    QFETCH(QString, input);
    QFETCH(QString, masked);
    QCOMPARE(maskedEmail(dataToShow, input), masked);
}

void ContactRulesTest::maskFollowsService()
{
    ServiceModel service;
    // A missing service gives an empty result instead of the raw contact. QString compares null
    // and empty as equal, so either would pass.
    QCOMPARE(maskedContact(nullptr, QStringLiteral("1234567")), QString());
    service.service = ServiceType::phone;
    // The e-mail rule would return this input unchanged for lack of an at sign, so the star shows
    // that the phone rule was chosen.
    QCOMPARE(maskedContact(&service, QStringLiteral("1234567")), QStringLiteral("123*67"));
    service.service = ServiceType::emailVerify;
    QCOMPARE(maskedContact(&service, QStringLiteral("janed@x.io")), QStringLiteral("jan*@x.io"));
    // With no kind set the e-mail rule applies. The phone rule would have given "jan****io" for
    // the same input.
    service.service = std::nullopt;
    QCOMPARE(maskedContact(&service, QStringLiteral("janed@x.io")), QStringLiteral("jan*@x.io"));
}

// A phone service, or one of unknown kind, uses its own length held within 1 to 10: 12 becomes 10,
// while 0 and -3 become 1. An e-mail service gets 6 whatever length it carries, and no service at
// all gets 4.
void ContactRulesTest::codeLength_data()
{
    // clang-format off
    QTest::addColumn<bool>("hasService");
    // The optional is a column type of its own, so rows must stream a std::optional<ServiceType>,
    // not a bare enum value, or Qt Test rejects the cell.
    QTest::addColumn<std::optional<ServiceType>>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("boxes");
    QTest::newRow("no service") << false << std::optional<ServiceType>() << 0 << 4;
    QTest::newRow("phone 4") << true << std::optional(ServiceType::phone) << 4 << 4;
    QTest::newRow("phone 8") << true << std::optional(ServiceType::phone) << 8 << 8;
    QTest::newRow("phone 10") << true << std::optional(ServiceType::phone) << 10 << 10;
    QTest::newRow("phone 12: ten boxes") << true << std::optional(ServiceType::phone) << 12 << 10;
    QTest::newRow("phone 0: one box") << true << std::optional(ServiceType::phone) << 0 << 1;
    QTest::newRow("phone negative") << true << std::optional(ServiceType::phone) << -3 << 1;
    QTest::newRow("e-mail whatever its length") << true << std::optional(ServiceType::emailVerify) << 8 << 6;
    QTest::newRow("unknown kind uses the length") << true << std::optional<ServiceType>() << 5 << 5;
    // clang-format on
}

void ContactRulesTest::codeLength()
{
    QFETCH(bool, hasService);
    QFETCH(std::optional<ServiceType>, kind);
    QFETCH(int, length);
    QFETCH(int, boxes);
    ServiceModel service;
    service.service = kind;
    service.length = length;
    // The namespace must be spelled out because the test slot has the same name and would hide the
    // function inside this class. When hasService is false, the kind and length set above are
    // ignored.
    QCOMPARE(ContactRules::codeLength(hasService ? &service : nullptr), boxes);
}

// A code counts as sent only when "error" is the boolean false or the text "false" or "0". A
// missing key, a null and even the number 0 are failures, so a reader that relied on a loose
// conversion to bool would break the "error number 0" row.
void ContactRulesTest::sendReply_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<SendOutcome>("outcome");
    QTest::newRow("error false") << reply(R"({"error": false})") << SendOutcome::CodeSent;
    QTest::newRow("error text false") << reply(R"({"error": "false"})") << SendOutcome::CodeSent;
    QTest::newRow("error text 0") << reply(R"({"error": "0"})") << SendOutcome::CodeSent;
    QTest::newRow("error true") << reply(R"({"error": true})") << SendOutcome::SendFailed;
    QTest::newRow("error text true") << reply(R"({"error": "true"})") << SendOutcome::SendFailed;
    QTest::newRow("error number 0") << reply(R"({"error": 0})") << SendOutcome::SendFailed;
    QTest::newRow("error null") << reply(R"({"error": null})") << SendOutcome::SendFailed;
    QTest::newRow("no error") << reply(R"({"message": "sent"})") << SendOutcome::SendFailed;
    QTest::newRow("offline") << reply(R"({"Failed": "Internet not connected"})") << SendOutcome::SendFailed;
    QTest::newRow("transport failure") << reply(R"({"Failed": "Connection refused"})") << SendOutcome::SendFailed;
    QTest::newRow("not a dictionary") << reply("<html>busy</html>") << SendOutcome::SendFailed;
    QTest::newRow("a list") << reply("[1, 2]") << SendOutcome::SendFailed;
    QTest::newRow("nothing") << QVariant() << SendOutcome::SendFailed;
    // The same body on a resend means AttemptsExhausted, so the two readers cannot be merged
    // without telling them which call was made.
    QTest::newRow("attempts do not count on a send")
        << reply(R"({"error": true, "attempts": "3"})") << SendOutcome::SendFailed;
    // clang-format on
}

void ContactRulesTest::sendReply()
{
    QFETCH(QVariant, reply);
    QFETCH(SendOutcome, outcome);
    QCOMPARE(readSendReply(reply), outcome);
}

// Success is judged as for a send. AttemptsExhausted needs two things together: "attempts" equal
// to the text "3", and an "error" that clearly says true, which here means true, "true" or 1.
// Anything else is an ordinary SendFailed.
void ContactRulesTest::resendReply_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<SendOutcome>("outcome");
    QTest::newRow("error false") << reply(R"({"error": false})") << SendOutcome::CodeSent;
    QTest::newRow("error text 0") << reply(R"({"error": "0"})") << SendOutcome::CodeSent;
    QTest::newRow("error true") << reply(R"({"error": true})") << SendOutcome::SendFailed;
    QTest::newRow("third attempt") << reply(R"({"error": true, "attempts": "3"})") << SendOutcome::AttemptsExhausted;
    QTest::newRow("third attempt, error as text")
        << reply(R"({"error": "true", "attempts": "3"})") << SendOutcome::AttemptsExhausted;
    // The count is compared as exact text: neither the number 3 nor " 3" with a leading space
    // matches.
    QTest::newRow("attempts as a number") << reply(R"({"error": true, "attempts": 3})") << SendOutcome::SendFailed;
    QTest::newRow("second attempt") << reply(R"({"error": true, "attempts": "2"})") << SendOutcome::SendFailed;
    QTest::newRow("attempts padded") << reply(R"({"error": true, "attempts": " 3"})") << SendOutcome::SendFailed;
    // An error of false is decisive, so a count of "3" does not turn a sent code into a failure.
    QTest::newRow("sent despite attempts") << reply(R"({"error": false, "attempts": "3"})") << SendOutcome::CodeSent;
    QTest::newRow("third attempt, error 1") << reply(R"({"error": 1, "attempts": "3"})") << SendOutcome::AttemptsExhausted;
    // This row and the following ones have the right count but no clear true in "error": missing,
    // null, "busy" and 2 all stay SendFailed.
    QTest::newRow("attempts without error") << reply(R"({"attempts": "3"})") << SendOutcome::SendFailed;
    QTest::newRow("attempts, error null") << reply(R"({"error": null, "attempts": "3"})") << SendOutcome::SendFailed;
    QTest::newRow("attempts, error some text")
        << reply(R"({"error": "busy", "attempts": "3"})") << SendOutcome::SendFailed;
    QTest::newRow("attempts, error 2") << reply(R"({"error": 2, "attempts": "3"})") << SendOutcome::SendFailed;
    QTest::newRow("transport failure") << reply(R"({"Failed": "timed out"})") << SendOutcome::SendFailed;
    QTest::newRow("not a dictionary") << reply("Bad Gateway") << SendOutcome::SendFailed;
    // clang-format on
}

void ContactRulesTest::resendReply()
{
    QFETCH(QVariant, reply);
    QFETCH(SendOutcome, outcome);
    QCOMPARE(readResendReply(reply), outcome);
}

// A clear "error" value decides first, either way. Only when it is absent or null does a text
// "event" count as acceptance, whatever the text says.
void ContactRulesTest::checkReply_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("error false") << reply(R"({"error": false})") << true;
    QTest::newRow("error text false") << reply(R"({"error": "false"})") << true;
    QTest::newRow("error text 0") << reply(R"({"error": "0"})") << true;
    QTest::newRow("error true") << reply(R"({"error": true})") << false;
    QTest::newRow("error text true") << reply(R"({"error": "true"})") << false;
    // An event must not rescue a reply whose error is true; testing for the event first would
    // accept this one.
    QTest::newRow("error true with an event") << reply(R"({"error": true, "event": "x"})") << false;
    QTest::newRow("error text with an event") << reply(R"({"error": "1", "event": "x"})") << false;
    QTest::newRow("event only") << reply(R"({"event": "verification.accepted"})") << true;
    QTest::newRow("error null with an event") << reply(R"({"error": null, "event": "x"})") << true;
    // The event has to be a string, so the number 1 is no acceptance.
    QTest::newRow("event not text") << reply(R"({"event": 1})") << false;
    QTest::newRow("neither") << reply(R"({"message": "ok"})") << false;
    QTest::newRow("transport failure") << reply(R"({"Failed": "timed out"})") << false;
    QTest::newRow("not a dictionary") << reply("Internal Server Error") << false;
    // clang-format on
}

void ContactRulesTest::checkReply()
{
    QFETCH(QVariant, reply);
    QFETCH(bool, accepted);
    QCOMPARE(readCheckReply(reply), accepted);
}

// Acceptance needs an explicit false in "error". An error message such as "invalid number" is a
// refusal, and a friendly "status" without the key is not enough.
void ContactRulesTest::contactReply_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("error false") << reply(R"({"error": false})") << true;
    QTest::newRow("error text false") << reply(R"({"error": "false"})") << true;
    QTest::newRow("error true") << reply(R"({"error": true})") << false;
    QTest::newRow("error some text") << reply(R"({"error": "invalid number"})") << false;
    QTest::newRow("no error") << reply(R"({"status": "ok"})") << false;
    QTest::newRow("offline") << reply(R"({"Failed": "Internet not connected"})") << false;
    QTest::newRow("not a dictionary") << reply("oops") << false;
    // clang-format on
}

void ContactRulesTest::contactReply()
{
    QFETCH(QVariant, reply);
    QFETCH(bool, accepted);
    QCOMPARE(readContactReply(reply), accepted);
}

// The kind picks the three option ids, and the flag switches the header from "478" to "3877" while
// the sub-header stays "3878". The third option depends on the kind alone, "3871" for phone and
// "3876" for e-mail, whereas the first two also change with the flag.
void ContactRulesTest::helpTexts_data()
{
    // clang-format off
    QTest::addColumn<std::optional<ServiceType>>("kind");
    QTest::addColumn<bool>("after");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("namesContact");
    const auto phone = std::optional(ServiceType::phone);
    const auto email = std::optional(ServiceType::emailVerify);
    QTest::newRow("phone before") << phone << false << QStringList { "478", "3878", "3869", "3870", "3871" } << false;
    QTest::newRow("phone after") << phone << true << QStringList { "3877", "3878", "3883", "3884", "3871" } << true;
    QTest::newRow("e-mail before") << email << false << QStringList { "478", "3878", "3874", "3875", "3876" } << false;
    QTest::newRow("e-mail after") << email << true << QStringList { "3877", "3878", "3879", "3880", "3876" } << true;
    // A kind other than phone and e-mail, or none, still gets both headers but empty options. The
    // contact is not named then, even after the switch, as there is no second option to hold it.
    QTest::newRow("other kind before") << std::optional(ServiceType::face) << false
                                       << QStringList { "478", "3878", "", "", "" } << false;
    QTest::newRow("no service after") << std::optional<ServiceType>() << true
                                      << QStringList { "3877", "3878", "", "", "" } << false;
    // clang-format on
}

void ContactRulesTest::helpTexts()
{
    QFETCH(std::optional<ServiceType>, kind);
    QFETCH(bool, after);
    QFETCH(QStringList, ids);
    QFETCH(bool, namesContact);
    // Qualified because the slot of the same name hides the namespace function here.
    const HelpTexts texts = ContactRules::helpTexts(kind, after);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE((QStringList { texts.header, texts.subHeader, texts.optionOne, texts.optionTwo, texts.optionThree }), ids);
    QCOMPARE(texts.optionTwoNamesContact, namesContact);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ContactRulesTest)
#include "tst_contactrules.moc"
