#pragma once

#include "PdfHelperProtocol.h"
#include "PdfRewrite.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <deque>
#include <optional>

class QIODevice;

namespace NimbraPro::PdfHelper {

// One answer of the helper.
struct Answer
{
    PdfHelperProtocol::Answer kind = PdfHelperProtocol::Answer::refused;
    quint32 page = 0; // page
    QList<QSizeF> pagePoints; // opened (empty: not read yet), sized
    QImage picture; // page: Format_RGB32
    PdfRewrite::Verdict refusal = PdfRewrite::Verdict::unreadable; // refused
    QByteArray document; // rewritten
};

// Reads the helper's output as it comes, in pieces of any size, within the protocol's bounds:
// an unknown kind, a length that does not fit its kind, a page count, picture or document over
// the caps breaks it, and nothing more is read. A picture is read straight into its image.
class AnswerReader
{
public:
    // Reads what `device` holds now; false once the output is broken.
    bool readFrom(QIODevice &device);
    // The same for bytes in memory.
    bool readFrom(const QByteArray &bytes);
    // The oldest complete answer, if any.
    std::optional<Answer> take();
    bool isBroken() const { return m_broken; }
    // Whether an answer has begun and is not complete.
    bool isPartial() const { return m_headerRead > 0 || m_inAnswer; }
    // The most a re-written document may have from now on (the protocol's cap by default).
    void limitRewritten(quint32 bytes) { m_rewrittenLimit = std::min(bytes, PdfHelperProtocol::MaxRewrittenBytes); }

private:
    template<class Read> bool readWith(Read read);
    bool beginAnswer();
    bool finishAnswer();
    bool fail();

    char m_header[PdfHelperProtocol::HeaderBytes] {};
    quint32 m_headerRead = 0;
    bool m_inAnswer = false;
    PdfHelperProtocol::Answer m_kind = PdfHelperProtocol::Answer::refused;
    quint32 m_length = 0;
    QByteArray m_numbers; // what precedes a page's pixels, or a whole answer of another kind
    quint32 m_numbersLength = 0;
    QImage m_picture;
    quint32 m_pixelsRead = 0;
    std::deque<Answer> m_answers;
    bool m_broken = false;
    quint32 m_rewrittenLimit = PdfHelperProtocol::MaxRewrittenBytes;
};

} // namespace NimbraPro::PdfHelper
