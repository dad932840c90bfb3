#pragma once

#include "SocketEndpoints.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <optional>

namespace NimbraPro::Sim {

// The service's answers to "is-backside-required" on the main socket, from a table keyed by
// document type and country: an entry may give no answer at all, or answer after a delay.
// Installs itself as the main socket's text handler (and turns the single scripted answer
// off) for as long as it lives.
class BacksideAnswers : public QObject
{
public:
    struct Answer
    {
        std::optional<bool> required; // none: the service never answers
        int delayMs = 0;
    };

    explicit BacksideAnswers(SocketEndpoints &endpoints, QObject *parent = nullptr);
    ~BacksideAnswers() override;

    // The answer for a type in a country (lower-case code, as the kit sends it).
    void set(const QString &type, const QString &country, Answer answer);
    // The answer for pairs the table does not name (default: false, at once).
    void setFallback(Answer answer) { m_fallback = answer; }

    // The questions received, as "type/country", in order.
    QStringList questions() const { return m_questions; }

private:
    QStringList answer(const SocketEndpoints::Event &event);

    QPointer<SocketEndpoints> m_endpoints;
    QHash<QString, Answer> m_answers;
    Answer m_fallback { false, 0 };
    QStringList m_questions;
};

} // namespace NimbraPro::Sim
