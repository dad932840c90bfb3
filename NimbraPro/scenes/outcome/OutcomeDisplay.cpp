/*
 * Maps a verification outcome to a plain description of what the result screen shows, and maps
 * status and event texts to outcomes. A caller turns a text into an Outcome first and passes it to
 * display(), which starts from the defaults of Display and sets what differs for that outcome.
 * Wording comes from the phrase lookup, with fixed texts behind the titles. Nothing is kept
 * between calls, so a display depends on the arguments and on what the lookup returns.
 */
#include "OutcomeDisplay.h"

#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/PhraseManager.h"

namespace NimbraPro::OutcomeDisplay {

namespace {

// `fallback` is a fixed text (HostLocalization.h).
QString orFallback(const QString &text, const char *fallback)
{
    return text.isEmpty() ? fixedText(fallback) : text;
}

} // namespace

QString storePhrase(const QString &id)
{
    return phraseText(id);
}

QString upperCased(const QString &text)
{
    return text.toUpper();
}

Display display(
    Outcome outcome, const PhraseLookup &phrase, const QString &text, bool hideNote, const QString &acceptedNote)
{
    // An empty phrase stays empty in capitals, so orFallback() still notices it. The fallback
    // itself is not passed through here and has to be written in capitals already. The lookup must
    // be callable, since every outcome asks it for a title.
    const auto upper = [&](const char *id) { return upperCased(phrase(QString::fromLatin1(id))); };
    Display shown;
    shown.outcome = outcome;
    // There is no default branch, so compilers that check enum switches can point out a newly
    // added outcome that is not handled here.
    switch (outcome) {
    case Outcome::Accepted:
        shown.tint = QString::fromLatin1(BlueTint);
        // QT_TRANSLATE_NOOP only marks the literal for translation under the "Nimbra" context and
        // yields it unchanged; fixedText() receives the plain source text.
        shown.title = orFallback(upper("352"), QT_TRANSLATE_NOOP("Nimbra", "VERIFICATION ACCEPTED"));
        shown.note = acceptedNote;
        shown.animation = QString::fromLatin1(SuccessAnimation);
        shown.marksAccepted = true;
        break;
    case Outcome::Declined:
        // No tint is set, so the screen keeps the one it has; the error and invalid outcomes do
        // the same.
        shown.title = orFallback(upper("7626"), QT_TRANSLATE_NOOP("Nimbra", "VERIFICATION DECLINED"));
        shown.note = text;
        shown.noteVisible = !hideNote;
        shown.animation = QString::fromLatin1(FailureAnimation);
        break;
    case Outcome::Cancelled:
        shown.tint = QString::fromLatin1(BlueTint);
        // The one title taken as the phrase stands, without capitals; its fallback is an ordinary
        // sentence to match.
        shown.title
            = orFallback(phrase(QStringLiteral("465")), QT_TRANSLATE_NOOP("Nimbra", "Your request has been cancelled"));
        shown.note = text;
        shown.noteVisible = !hideNote;
        shown.animation = QString::fromLatin1(FailureAnimation);
        break;
    case Outcome::Pending:
        shown.tint = QString::fromLatin1(YellowTint);
        shown.title = orFallback(upper("7621"), QT_TRANSLATE_NOOP("Nimbra", "AWAITING VERIFICATION STATUS"));
        // The only note with a fixed text behind it; in the other cases a missing phrase or text
        // leaves the note empty.
        shown.note = orFallback(
            phrase(QStringLiteral("194")), QT_TRANSLATE_NOOP("Nimbra", "Thank you for completing the KYC process"));
        shown.noteVisible = true;
        shown.showsPendingImage = true;
        shown.clearsLoaderImage = false;
        break;
    case Outcome::TimedOut:
        shown.tint = QString::fromLatin1(YellowTint);
        shown.title = orFallback(upper("281"), QT_TRANSLATE_NOOP("Nimbra", "VERIFICATION TIMED OUT"));
        shown.note = phrase(QStringLiteral("642"));
        shown.animation = QString::fromLatin1(FailureAnimation);
        break;
    case Outcome::Error:
        shown.title = orFallback(upper("63"), QT_TRANSLATE_NOOP("Nimbra", "SOMETHING WENT WRONG"));
        shown.note = phrase(QStringLiteral("58"));
        shown.noteVisible = true;
        shown.animation = QString::fromLatin1(FailureAnimation);
        // An error switches off two defaults, so the footer strip and the loader picture both
        // stay.
        shown.removesFooterStrip = false;
        shown.clearsLoaderImage = false;
        shown.marksErrorShown = true;
        shown.offersRetry = true;
        break;
    case Outcome::NoInternet:
        shown.tint = QString::fromLatin1(YellowTint);
        shown.title = orFallback(upper("1304"), QT_TRANSLATE_NOOP("Nimbra", "SLOW OR NO INTERNET CONNECTION FOUND"));
        shown.note = phrase(QStringLiteral("2805"));
        // The only outcome that asks for the still picture and also names an animation.
        shown.showsPendingImage = true;
        shown.animation = QString::fromLatin1(FailureAnimation);
        shown.offersRetry = true;
        break;
    case Outcome::Invalid:
        shown.title = orFallback(upper("74"), QT_TRANSLATE_NOOP("Nimbra", "INVALID REQUEST"));
        shown.note = text;
        shown.animation = QString::fromLatin1(WarningsAnimation);
        break;
    }
    return shown;
}

Outcome outcomeForStatus(const QString &status)
{
    if (status == QLatin1String("verification.accepted"))
        return Outcome::Accepted;
    if (status == QLatin1String("verification.declined"))
        return Outcome::Declined;
    if (status == QLatin1String("request.received") || status == QLatin1String("review.pending"))
        return Outcome::Pending;
    if (status == QLatin1String("request.timeout"))
        return Outcome::TimedOut;
    if (status == QLatin1String("verification.cancelled"))
        return Outcome::Cancelled;
    // Matching is exact, so "Verification.Accepted" ends up here too and a status the kit does not
    // know never passes as a verdict.
    return Outcome::Error;
}

std::optional<Outcome> outcomeForEvent(const QString &event)
{
    if (event == QLatin1String("verification.accepted"))
        return Outcome::Accepted;
    if (event == QLatin1String("verification.declined"))
        return Outcome::Declined;
    if (event == QLatin1String("verification.cancelled"))
        return Outcome::Cancelled;
    // Unlike a status, an unlisted event is no error: "request.timeout" gives TimedOut above but
    // no outcome here, and callers must handle the empty result.
    return std::nullopt;
}

} // namespace NimbraPro::OutcomeDisplay
