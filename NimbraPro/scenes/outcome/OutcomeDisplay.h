#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace NimbraPro {

// What the result screen shows for an outcome: the tint behind the picture, the title, the
// note and the picture, and what the display changes besides. The screen applies it; the
// mapping itself needs no widgets.
namespace OutcomeDisplay {

enum class Outcome {
    Accepted,
    Declined,
    Cancelled,
    Pending,
    TimedOut,
    Error,
    NoInternet,
    Invalid, // reported by the web verification flow
};

inline constexpr const char *TitleColour = "#040E27";
inline constexpr const char *BlueTint = "#539FF9";
inline constexpr const char *YellowTint = "#F9CF46";

inline constexpr const char *SuccessAnimation = "SuccessVerified";
inline constexpr const char *FailureAnimation = "FailureVerified";
inline constexpr const char *WarningsAnimation = "warnings";
// Accessibility identifier of the still picture of the pending and no-internet displays.
inline constexpr const char *PendingImageIdentifier = "loadingAnimationsView";

struct Display
{
    Outcome outcome = Outcome::Error;
    // None: the tint stays as it is.
    std::optional<QString> tint;
    QString title;
    QString note;
    bool noteVisible = false;
    // Empty: no animation.
    QString animation;
    bool showsPendingImage = false;
    // The strip under the footer goes and the base background applies (all but error).
    bool removesFooterStrip = true;
    // The loader picture is cleared (all but error and pending).
    bool clearsLoaderImage = true;
    bool marksAccepted = false;
    bool marksErrorShown = false;
    // The retry button, which sends the request again, is offered (a failed or offline upload).
    bool offersRetry = false;
};

// A phrase's plain text by id; "" when the store has none.
using PhraseLookup = std::function<QString(const QString &id)>;
// The shared phrase store.
QString storePhrase(const QString &id);

// Capitals without regard to any locale (QString::toUpper is the Unicode mapping).
QString upperCased(const QString &text);

// The display of an outcome. `text` is the note of declined, cancelled and invalid (already
// localised by the caller), `acceptedNote` the note of accepted; `hideNote` applies to
// declined and cancelled. A title the service sent no phrase for is a fixed text of the kit's:
// a verdict never shows without words.
Display display(Outcome outcome, const PhraseLookup &phrase = storePhrase, const QString &text = QString(),
    bool hideNote = true, const QString &acceptedNote = QString());

// A polled status text, compared exactly: the listed statuses, the error display for any other
// (an empty text and other letter cases included). The note of declined and cancelled stays
// hidden.
Outcome outcomeForStatus(const QString &status);
// A result event: accepted, declined and cancelled show a display (with the note shown); any
// other event shows none.
std::optional<Outcome> outcomeForEvent(const QString &event);

} // namespace OutcomeDisplay

} // namespace NimbraPro
