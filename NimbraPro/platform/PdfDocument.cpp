/*
 * Digests a document's bytes as the document is made, with SHA-256 unless setDigestFunction has
 * set another function. That function is shared between threads under a mutex.
 */
#include "PdfDocument.h"

#include "Crypto.h"

#include <mutex>

namespace NimbraPro::PdfHelper {

namespace {

struct DigestSetting
{
    std::mutex mutex;
    DigestFunction digest;
};

DigestSetting &digestSetting()
{
    // Never destroyed: workers may still make documents as a host's exit() runs the destructors.
    static DigestSetting &shared = *new DigestSetting;
    return shared;
}

} // namespace

Document::Document(const QByteArray &bytes)
    : m_bytes(bytes)
{
    if (m_bytes.isEmpty())
        return;
    DigestFunction digest;
    {
        DigestSetting &setting = digestSetting();
        const std::lock_guard lock(setting.mutex);
        // Copied under the lock and called after its release, so that digesting a large document
        // does not hold up other threads.
        digest = setting.digest;
    }
    m_digest = digest ? digest(m_bytes) : Crypto::sha256(m_bytes);
}

void setDigestFunction(DigestFunction digest)
{
    DigestSetting &setting = digestSetting();
    const std::lock_guard lock(setting.mutex);
    setting.digest = std::move(digest);
}

} // namespace NimbraPro::PdfHelper
