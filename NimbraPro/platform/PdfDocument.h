#pragma once

#include <QByteArray>
#include <functional>

namespace NimbraPro::PdfHelper {

// A document's bytes with the digest of exactly these bytes, taken once as it is made: what keys
// its verdicts, and what the helper names what it adds to the pages after. A person's pick is
// digested once and the digest travels with its bytes to every later ask (the preview, the
// thumbnail, the submission), rather than the bytes being digested again at each. Copies share
// the bytes.
class Document
{
public:
    Document() = default;
    explicit Document(const QByteArray &bytes);

    const QByteArray &bytes() const { return m_bytes; }
    // SHA-256 of bytes(); empty for no bytes.
    const QByteArray &digest() const { return m_digest; }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    QByteArray m_digest;
};

// For tests: what documents are digested with from now on (a digest of Crypto::Sha256Size
// bytes); none restores SHA-256. Any thread.
using DigestFunction = std::function<QByteArray(const QByteArray &)>;
void setDigestFunction(DigestFunction digest);

} // namespace NimbraPro::PdfHelper
