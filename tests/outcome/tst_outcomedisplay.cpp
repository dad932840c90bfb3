/*
 * Checks the plain data that decides how a verification outcome is shown. Rows of a table are fed
 * to display() with a phrase lookup, a given note and a hide flag, and the fields of the result
 * are compared with what the row expects. Two smaller tables map status and event names to
 * outcomes: a status outside the known names becomes an error, while some event names give no
 * outcome at all. The last test switches the default locale for a moment to show that capitals do
 * not depend on it.
 */
#include "NimbraPro/scenes/outcome/OutcomeDisplay.h"

#include <QLocale>
#include <QtTest>

using namespace NimbraPro;
using namespace NimbraPro::OutcomeDisplay;

namespace {

// Every phrase the displays use, with the letter i, whose capital depends on the locale when a
// locale is (wrongly) consulted.
QString fullStore(const QString &id)
{
    // The id becomes part of the text, so an expected title such as "PHRASE 352 IS IN" proves both
    // which phrase was looked up and that it was put in capitals.
    return QStringLiteral("phrase %1 is in").arg(id);
}

// Acts as a store without phrases: display() then has to use its built-in title, and its built-in
// note or an empty one.
QString emptyStore(const QString &)
{
    return QString();
}

} // namespace

// The outcome displays: tints, titles, notes, pictures and fallbacks; the status and event
// readings; capitals without a locale.
class OutcomeDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot's _data function first and then runs the slot once for each row added
    // there.
    void displays_data();
    void displays();
    void statuses_data();
    void statuses();
    void events_data();
    void events();
    void capitalsIgnoreLocale();
};

// Rows come mostly in pairs, with and without phrases, so that the looked-up text and the fallback
// are both pinned for an outcome.
void OutcomeDisplayTest::displays_data()
{
    // clang-format off
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("phrasesPresent");
    QTest::addColumn<bool>("hideNote");
    // Optional, because "no tint given" is a result of its own and must not be mixed up with a
    // colour or an empty string.
    QTest::addColumn<std::optional<QString>>("tint");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("noteVisible");
    QTest::addColumn<QString>("animation");
    QTest::addColumn<bool>("pendingImage");
    QTest::addColumn<bool>("removesStrip");
    QTest::addColumn<bool>("clearsLoader");

    // Left empty on purpose: declined, error and invalid rows expect display() to name no tint.
    const std::optional<QString> unchanged;
    const std::optional<QString> blue = QStringLiteral("#539FF9");
    const std::optional<QString> yellow = QStringLiteral("#F9CF46");

    // outcome, phrases, hide note | tint, title, note, note visible, animation, still, strip, loader
    QTest::newRow("accepted") << Outcome::Accepted << true << true << blue << "PHRASE 352 IS IN"
                              << "accepted note" << false << "SuccessVerified" << false << true << true;
    QTest::newRow("accepted, no phrase") << Outcome::Accepted << false << true << blue << "VERIFICATION ACCEPTED"
                                         << "accepted note" << false << "SuccessVerified" << false << true << true;
    // With the hide flag set, the note still carries the given text and is merely marked as not
    // visible; the next row clears the flag and expects the same text to show.
    QTest::newRow("declined, note hidden") << Outcome::Declined << true << true << unchanged << "PHRASE 7626 IS IN"
                                           << "given text" << false << "FailureVerified" << false << true << true;
    QTest::newRow("declined, note shown, fallback")
        << Outcome::Declined << false << false << unchanged << "VERIFICATION DECLINED"
        << "given text" << true << "FailureVerified" << false << true << true;
    // The one outcome whose title is not put in capitals, neither the phrase here nor the fallback
    // in the next row.
    QTest::newRow("cancelled keeps the phrase's case")
        << Outcome::Cancelled << true << false << blue << "phrase 465 is in"
        << "given text" << true << "FailureVerified" << false << true << true;
    QTest::newRow("cancelled, fallback") << Outcome::Cancelled << false << true << blue
                                         << "Your request has been cancelled"
                                         << "given text" << false << "FailureVerified" << false << true << true;
    // The hide flag is set and the note is visible all the same, so pending does not follow the
    // flag. It has no animation, shows the still picture instead and leaves the loader image in
    // place.
    QTest::newRow("pending") << Outcome::Pending << true << true << yellow << "PHRASE 7621 IS IN"
                             << "phrase 194 is in" << true << "" << true << true << false;
    QTest::newRow("pending, fallbacks") << Outcome::Pending << false << true << yellow << "AWAITING VERIFICATION STATUS"
                                        << "Thank you for completing the KYC process" << true << "" << true << true
                                        << false;
    // The opposite case to pending: the flag is clear, yet the note stays hidden.
    QTest::newRow("timed out") << Outcome::TimedOut << true << false << yellow << "PHRASE 281 IS IN"
                               << "phrase 642 is in" << false << "FailureVerified" << false << true << true;
    // Without a phrase the note is empty; the text given by the caller is not used in its place.
    QTest::newRow("timed out, no phrase") << Outcome::TimedOut << false << false << yellow << "VERIFICATION TIMED OUT"
                                          << "" << false << "FailureVerified" << false << true << true;
    // Error keeps both the footer strip and the loader image, and shows its note although the hide
    // flag is set.
    QTest::newRow("error") << Outcome::Error << true << true << unchanged << "PHRASE 63 IS IN"
                           << "phrase 58 is in" << true << "FailureVerified" << false << false << false;
    QTest::newRow("error, no phrase") << Outcome::Error << false << true << unchanged << "SOMETHING WENT WRONG"
                                      << "" << true << "FailureVerified" << false << false << false;
    // Names an animation and asks for the still picture at once, so the two fields do not exclude
    // each other.
    QTest::newRow("no internet") << Outcome::NoInternet << true << true << yellow << "PHRASE 1304 IS IN"
                                 << "phrase 2805 is in" << false << "FailureVerified" << true << true << true;
    QTest::newRow("no internet, no phrase") << Outcome::NoInternet << false << true << yellow
                                            << "SLOW OR NO INTERNET CONNECTION FOUND"
                                            << "" << false << "FailureVerified" << true << true << true;
    // The given text is passed on as the note but stays hidden even with the flag clear.
    QTest::newRow("invalid") << Outcome::Invalid << true << false << unchanged << "PHRASE 74 IS IN"
                             << "given text" << false << "warnings" << false << true << true;
    QTest::newRow("invalid, no phrase") << Outcome::Invalid << false << false << unchanged << "INVALID REQUEST"
                                        << "given text" << false << "warnings" << false << true << true;
    // clang-format on
}

// Runs one row. Columns are fetched by name, so a renamed column has to be renamed here as well.
void OutcomeDisplayTest::displays()
{
    QFETCH(Outcome, outcome);
    QFETCH(bool, phrasesPresent);
    QFETCH(bool, hideNote);

    // The given text and the accepted note differ, so the note column shows which of the two
    // arguments display() took.
    const OutcomeDisplay::Display shown
        = display(outcome, phrasesPresent ? PhraseLookup(fullStore) : PhraseLookup(emptyStore),
            QStringLiteral("given text"), hideNote, QStringLiteral("accepted note"));
    QCOMPARE(shown.outcome, outcome);
    // QTEST compares with the column of that name in the current row.
    QTEST(shown.tint, "tint");
    QTEST(shown.title, "title");
    QTEST(shown.note, "note");
    QTEST(shown.noteVisible, "noteVisible");
    QTEST(shown.animation, "animation");
    QTEST(shown.showsPendingImage, "pendingImage");
    QTEST(shown.removesFooterStrip, "removesStrip");
    QTEST(shown.clearsLoaderImage, "clearsLoader");
    // These two marks follow from the outcome alone, so they are worked out here rather than kept
    // as columns; the accepted row expects true and false, the error row false and true.
    QCOMPARE(shown.marksAccepted, outcome == Outcome::Accepted);
    QCOMPARE(shown.marksErrorShown, outcome == Outcome::Error);
}

void OutcomeDisplayTest::statuses_data()
{
    // clang-format off
    QTest::addColumn<QString>("status");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("accepted") << "verification.accepted" << Outcome::Accepted;
    QTest::newRow("declined") << "verification.declined" << Outcome::Declined;
    QTest::newRow("received") << "request.received" << Outcome::Pending;
    QTest::newRow("review") << "review.pending" << Outcome::Pending;
    QTest::newRow("timeout") << "request.timeout" << Outcome::TimedOut;
    QTest::newRow("cancelled") << "verification.cancelled" << Outcome::Cancelled;
    // Names are matched exactly: a change of letter case or a trailing blank, as in the next row,
    // already makes the status an error.
    QTest::newRow("other letter case") << "Verification.Accepted" << Outcome::Error;
    QTest::newRow("trailing blank") << "verification.accepted " << Outcome::Error;
    QTest::newRow("empty") << "" << Outcome::Error;
    // "request.pending" looks like a known name, but as a status it is not one; the pending
    // outcome comes from "request.received" and "review.pending".
    QTest::newRow("unknown") << "request.pending" << Outcome::Error;
    // clang-format on
}

void OutcomeDisplayTest::statuses()
{
    QFETCH(QString, status);
    QTEST(outcomeForStatus(status), "outcome");
}

void OutcomeDisplayTest::events_data()
{
    // clang-format off
    QTest::addColumn<QString>("event");
    // An empty optional means that the event has no outcome to show, which differs from the status
    // reading, where the fallback is an error.
    QTest::addColumn<std::optional<Outcome>>("outcome");
    QTest::newRow("accepted") << "verification.accepted" << std::optional(Outcome::Accepted);
    QTest::newRow("declined") << "verification.declined" << std::optional(Outcome::Declined);
    QTest::newRow("cancelled") << "verification.cancelled" << std::optional(Outcome::Cancelled);
    QTest::newRow("pending shows nothing") << "request.pending" << std::optional<Outcome>();
    // The same text read as a status gives TimedOut, so the two readings cannot share one table.
    QTest::newRow("timeout shows nothing") << "request.timeout" << std::optional<Outcome>();
    QTest::newRow("empty") << "" << std::optional<Outcome>();
    // clang-format on
}

void OutcomeDisplayTest::events()
{
    QFETCH(QString, event);
    QTEST(outcomeForEvent(event), "outcome");
}

void OutcomeDisplayTest::capitalsIgnoreLocale()
{
    const QLocale saved;
    // Under Turkish rules a small i becomes a dotted capital İ, so a locale-aware conversion would
    // turn "verification" into a word that fails the comparison below.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString title = display(Outcome::TimedOut, fullStore).title;
    const QString word = upperCased(QStringLiteral("verification"));
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the Turkish default to whatever runs next.
    QLocale::setDefault(saved);
    QCOMPARE(title, QStringLiteral("PHRASE 281 IS IN"));
    QCOMPARE(word, QStringLiteral("VERIFICATION"));
    // Empty input has to come back empty.
    QCOMPARE(upperCased(QString()), QString());
}

// Needs no GUI application, since nothing here creates a widget.
QTEST_GUILESS_MAIN(OutcomeDisplayTest)
#include "tst_outcomedisplay.moc"
