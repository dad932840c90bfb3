/*
 * Assembles the helper's answers from a byte stream that may stop at any byte. A header gives kind
 * and length, which are checked first; then come the numbers, or the whole body for kinds other
 * than a page; a page's pixels follow last. Progress is held in members, so a later readFrom
 * resumes where the last one ran dry. Complete answers queue up until take() removes them, and the
 * first breach of the rules ends reading for good.
 */
#include "PdfAnswerReader.h"

#include "MappedImage.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

namespace NimbraPro::PdfHelper {

namespace Protocol = PdfHelperProtocol;

// Returns false so that callers can return its result directly. Answers queued before the break
// stay and can still be taken.
bool AnswerReader::fail()
{
    m_broken = true;
    m_picture = QImage();
    m_numbers.clear();
    return false;
}

// Judges the length by the kind before anything is allocated for the body, so m_numbersLength
// stays within the caps.
bool AnswerReader::beginAnswer()
{
    m_kind = Protocol::Answer(qFromLittleEndian<quint32>(m_header));
    m_length = qFromLittleEndian<quint32>(m_header + 4);
    m_headerRead = 0;
    m_inAnswer = true;
    m_numbers.clear();
    m_pixelsRead = 0;
    switch (m_kind) {
    case Protocol::Answer::opened:
        // A page count of four bytes, then eight bytes a page: three pages make 4 + 8 * 3 = 28,
        // while 30 fails the remainder test.
        if (m_length < 12 || m_length > 4 + 8 * quint32(PdfRewrite::MaxPages) || (m_length - 4) % 8 != 0)
            return fail();
        m_numbersLength = m_length;
        return true;
    case Protocol::Answer::sized:
        // No count is sent here, just eight bytes a page, so two pages make 16.
        if (m_length < 8 || m_length > 8 * quint32(PdfRewrite::MaxPages) || m_length % 8 != 0)
            return fail();
        m_numbersLength = m_length;
        return true;
    case Protocol::Answer::page:
        if (m_length < 12 || m_length > Protocol::MaxAnswerBytes)
            return fail();
        // Page number, width and height go to m_numbers; the remaining bytes are pixels and go
        // straight into the picture.
        m_numbersLength = 12;
        return true;
    case Protocol::Answer::refused:
        if (m_length != 4)
            return fail();
        m_numbersLength = 4;
        return true;
    case Protocol::Answer::measured:
        if (m_length != 0)
            return fail();
        m_numbersLength = 0;
        return true;
    case Protocol::Answer::rewritten:
        // Five bytes is the length of the "%PDF-" mark that finishAnswer looks for.
        if (m_length < 5 || m_length > m_rewrittenLimit)
            return fail();
        m_numbersLength = m_length;
        return true;
    }
    return fail();
}

bool AnswerReader::finishAnswer()
{
    // The index counts four-byte numbers, not bytes: number(2) reads from byte 8.
    const auto number = [this](int index) { return qFromLittleEndian<quint32>(m_numbers.constData() + 4 * index); };
    Answer answer;
    answer.kind = m_kind;
    switch (m_kind) {
    case Protocol::Answer::opened:
    case Protocol::Answer::sized: {
        const bool opening = m_kind == Protocol::Answer::opened;
        const int first = opening ? 1 : 0;
        // An opening states its page count, which must agree with the length: 28 bytes must say 3.
        // For sizes alone the count comes from the length.
        const quint32 pages = opening ? number(0) : m_length / 8;
        if (pages < 1 || pages != (m_length - 4 * quint32(first)) / 8)
            return fail();
        constexpr double MaxHundredths = PdfRewrite::MaxPageSide * 100;
        for (quint32 page = 0; page < pages; ++page) {
            const quint32 width = number(first + 2 * int(page));
            const quint32 height = number(first + 1 + 2 * int(page));
            // Only the opening leaves sizes unknown (0 x 0), and never the first page's.
            const bool unknown = opening && page > 0 && width == 0 && height == 0;
            if (!unknown && (width == 0 || height == 0 || width > MaxHundredths || height > MaxHundredths))
                return fail();
            // Sides travel as whole hundredths: 59528 becomes 595.28.
            answer.pagePoints.append(QSizeF(width / 100.0, height / 100.0));
        }
        break;
    }
    case Protocol::Answer::page:
        answer.page = number(0);
        answer.picture = std::move(m_picture);
        m_picture = QImage();
        break;
    case Protocol::Answer::refused:
        switch (Protocol::Refusal(number(0))) {
        case Protocol::Refusal::tooLarge:
            answer.refusal = PdfRewrite::Verdict::tooLarge;
            break;
        case Protocol::Refusal::unreadable:
            answer.refusal = PdfRewrite::Verdict::unreadable;
            break;
        default:
            return fail();
        }
        break;
    case Protocol::Answer::measured:
        break;
    case Protocol::Answer::rewritten:
        if (!m_numbers.startsWith("%PDF-"))
            return fail();
        answer.document = std::move(m_numbers);
        break;
    }
    m_answers.push_back(std::move(answer));
    m_inAnswer = false;
    m_numbers.clear();
    return true;
}

// True means that the source has no more for now, false that the output is broken. The turns of
// the loop each read one piece: header, numbers or pixels.
template<class Read> bool AnswerReader::readWith(Read read)
{
    while (!m_broken) {
        if (!m_inAnswer) {
            const qint64 got = read(m_header + m_headerRead, Protocol::HeaderBytes - m_headerRead);
            if (got <= 0)
                return true;
            m_headerRead += quint32(got);
            if (m_headerRead == Protocol::HeaderBytes && !beginAnswer())
                return false;
            // An answer with nothing after its header is complete.
            if (m_inAnswer && m_length == 0 && !finishAnswer())
                return false;
            continue;
        }
        if (quint32(m_numbers.size()) < m_numbersLength) {
            const qsizetype had = m_numbers.size();
            // Grown to full length so that the read has room, then cut back to what arrived; the
            // size thus doubles as the progress count. With 12 wanted and 5 had, a read of 4
            // leaves 9.
            m_numbers.resize(m_numbersLength);
            const qint64 got = read(m_numbers.data() + had, m_numbersLength - quint32(had));
            m_numbers.resize(had + std::max<qint64>(0, got));
            if (got <= 0)
                return true;
            if (quint32(m_numbers.size()) < m_numbersLength)
                continue;
            if (m_kind != Protocol::Answer::page) {
                if (!finishAnswer())
                    return false;
                continue;
            }
            // A page: its size is known, and it must be what the length says.
            const quint32 width = qFromLittleEndian<quint32>(m_numbers.constData() + 4);
            const quint32 height = qFromLittleEndian<quint32>(m_numbers.constData() + 8);
            // The products are taken in 64 bits so that they cannot wrap before they are compared.
            if (width == 0 || height == 0 || width > Protocol::MaxPictureSide || height > Protocol::MaxPictureSide
                || quint64(width) * height > Protocol::MaxPicturePixels
                || quint64(m_length) != 12 + quint64(width) * height * Protocol::PixelBytes)
                return fail();
            // A page is megabytes: in memory the kit maps itself, never the host's allocator's.
            m_picture = MappedImage::create(QSize(int(width), int(height)), QImage::Format_RGB32);
            // Pixels arrive as one unbroken run, so an image with padded rows would take them in
            // the wrong places.
            if (m_picture.isNull() || m_picture.bytesPerLine() != qsizetype(width) * Protocol::PixelBytes)
                return fail();
            continue;
        }
        const quint32 pixelBytes = m_length - 12;
        const qint64 got = read(reinterpret_cast<char *>(m_picture.bits()) + m_pixelsRead, pixelBytes - m_pixelsRead);
        if (got <= 0)
            return true;
        m_pixelsRead += quint32(got);
        if (m_pixelsRead == pixelBytes && !finishAnswer())
            return false;
    }
    return false;
}

bool AnswerReader::readFrom(QIODevice &device)
{
    return readWith([&device](char *into, qint64 most) { return device.read(into, most); });
}

bool AnswerReader::readFrom(const QByteArray &bytes)
{
    qsizetype offset = 0;
    return readWith([&bytes, &offset](char *into, qint64 most) {
        // At the end of the bytes the count is 0, which readWith takes as nothing more for now.
        const qint64 count = std::min<qint64>(most, bytes.size() - offset);
        if (count > 0)
            std::memcpy(into, bytes.constData() + offset, size_t(count));
        offset += qsizetype(std::max<qint64>(count, 0));
        return count;
    });
}

std::optional<Answer> AnswerReader::take()
{
    if (m_answers.empty())
        return std::nullopt;
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

} // namespace NimbraPro::PdfHelper
