#include "PdfView.h"

#include "ActivityIndicatorView.h"

#include "NimbraPro/platform/Background.h"
#include "NimbraPro/platform/PdfHelperProcess.h"
#include "NimbraPro/platform/PdfTools.h"
#include "NimbraPro/platform/PrivateFileStore.h"
#include "NimbraPro/platform/ScrollIndicator.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

namespace NimbraPro {

namespace {
// Pages this far off what is shown keep their pictures; farther ones let them go.
constexpr int KeptPagesAround = 2;
// A picture this much narrower than the page shown is drawn again.
constexpr int RedrawSlack = 2;
constexpr int SpinnerSide = 24;
} // namespace

PdfView::PdfView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_session(new PdfRenderSession(this))
{
    setFrameShape(QFrame::NoFrame);
    // Pages keep the full width; the thin bar over them shows where one is.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollIndicator::attach(this);
    viewport()->setAutoFillBackground(false);
    m_spinner = new ActivityIndicatorView(viewport());
    m_spinner->setObjectName(QStringLiteral("pdfSpinner"));
    m_spinner->resize(SpinnerSide, SpinnerSide);
    connect(m_session, &PdfRenderSession::opened, this, &PdfView::opened);
    connect(m_session, &PdfRenderSession::sized, this, &PdfView::sized);
    connect(m_session, &PdfRenderSession::pageDrawn, this, &PdfView::pageDrawn);
    connect(m_session, &PdfRenderSession::failed, this, &PdfView::documentFailed);
    connect(m_session, &PdfRenderSession::pageFailed, this, &PdfView::pageFailed);
}

PdfView::~PdfView()
{
    // Kills the helper without waiting for it.
    m_session->stop();
}

bool PdfView::openFile(const QString &path)
{
    ++m_generation;
    m_session->stop();
    m_pagePoints.clear();
    m_pictures.clear();
    m_fitted.clear();
    m_asked.clear();
    m_failedPages.clear();
    m_failure.reset();
    layoutPages();
    if (!PrivateFileStore::shared().owns(path)) {
        m_opening = false;
        m_spinner->stopAnimating();
        return false;
    }
    m_opening = true;
    // The pick's check drew the first page already: it shows now, the rest once the file is read
    // and the helper has it open.
    const std::optional<PdfHelper::FirstPage> prepared = PdfTools::preparedFirstPage(path);
    if (prepared) {
        m_opening = false;
        m_pagePoints = prepared->pagePoints;
        layoutPages();
        m_pictures.insert(0, prepared->picture);
    }
    m_spinner->startAnimating();
    placeSpinner();
    if (prepared)
        emit pageShown(0);
    const quint64 generation = m_generation;
    Background::run(
        this,
        [path, shown = prepared.has_value()] {
            Read read;
            // The pick's own bytes and digest, when the pick read this file.
            read.document = PdfTools::readStoreDocument(path, &read.verdict);
            if (read.document && !shown)
                read.firstPage = PdfHelper::preparedFirstPage(*read.document);
            return read;
        },
        [this, generation](const Read &read) {
            if (generation == m_generation)
                documentRead(read);
        });
    return true;
}

void PdfView::documentRead(const Read &read)
{
    if (!read.document) {
        documentFailed(read.verdict);
        return;
    }
    if (!m_pagePoints.isEmpty() && !m_pictures.value(0).isNull()) {
        // The first page shows already.
        m_session->open(*read.document);
        return;
    }
    if (!read.firstPage) {
        m_session->open(*read.document, pictureBox());
        return;
    }
    // The pick's check drew the first page already: it shows now, the rest when the helper has
    // the document open.
    m_opening = false;
    m_pagePoints = read.firstPage->pagePoints;
    layoutPages();
    m_pictures.insert(0, read.firstPage->picture);
    m_session->open(*read.document);
    placeSpinner();
    emit pageShown(0);
}

void PdfView::opened()
{
    m_opening = false;
    takeSizes();
}

void PdfView::sized()
{
    takeSizes();
}

void PdfView::takeSizes()
{
    const QList<QSizeF> read = m_session->pagePoints();
    if (!m_pagePoints.isEmpty() && !PdfHelper::Process::agreeingSizes(m_pagePoints, read)) {
        // The helper reads another document than the one checked: nothing of it is shown.
        documentFailed(PdfRewrite::Verdict::unreadable);
        return;
    }
    // What either knows: the pick's check may have read more of it than this opening.
    QList<QSizeF> known = read;
    for (qsizetype page = 0; page < known.size() && page < m_pagePoints.size(); ++page) {
        if (known.at(page).isEmpty())
            known[page] = m_pagePoints.at(page);
    }
    m_pagePoints = known;
    layoutPages();
    updatePictures();
}

QSizeF PdfView::shownPoints(int page) const
{
    // A page not read yet is laid out as the first until its size comes.
    const QSizeF points = m_pagePoints.value(page);
    return points.isEmpty() ? m_pagePoints.value(0) : points;
}

void PdfView::pageDrawn(int page, const QImage &picture, const QSize &box)
{
    Q_UNUSED(box)
    m_asked.remove(page);
    // A picture drawn for a width the view no longer has shows until the new one comes.
    m_pictures.insert(page, picture);
    m_fitted.remove(page); // the copy of the picture it replaces
    viewport()->update(pageRect(page).translated(0, -verticalScrollBar()->value()));
    updatePictures();
    emit pageShown(page);
}

void PdfView::pageFailed(int page, PdfRewrite::Verdict verdict)
{
    m_asked.remove(page);
    m_pictures.remove(page);
    m_fitted.remove(page);
    m_failedPages.insert(page, verdict);
    viewport()->update(pageRect(page).translated(0, -verticalScrollBar()->value()));
    updatePictures();
}

void PdfView::documentFailed(PdfRewrite::Verdict verdict)
{
    m_session->stop();
    m_opening = false;
    m_failure = verdict;
    m_pagePoints.clear();
    m_pictures.clear();
    m_fitted.clear();
    m_asked.clear();
    layoutPages();
    m_spinner->stopAnimating();
    emit failed(verdict);
}

bool PdfView::isDrawing() const
{
    if (m_opening)
        return true;
    const int top = verticalScrollBar()->value();
    const QRect shown(0, top, viewport()->width(), viewport()->height());
    for (int page = 0; page < m_pagePoints.size(); ++page) {
        if (pageRect(page).intersects(shown) && !m_pictures.contains(page) && !m_failedPages.contains(page))
            return true;
    }
    return false;
}

bool PdfView::isPageFitted(int page) const
{
    const QSize pixels = FittedPicture::pixelsFor(pageRect(page), viewport()->devicePixelRatioF());
    return m_fitted.contains(page) && m_fitted.value(page).isFitted(m_pictures.value(page), pixels);
}

QRect PdfView::pageRect(int page) const
{
    if (page < 0 || page >= m_pageTops.size())
        return {};
    const QSizeF points = shownPoints(page);
    const int height = qMax(1, qRound(m_pageWidth * points.height() / points.width()));
    return QRect(Margin, m_pageTops.at(page), m_pageWidth, height);
}

void PdfView::layoutPages()
{
    m_pageWidth = qMax(1, viewport()->width() - 2 * Margin);
    m_pageTops.clear();
    int top = Margin;
    for (int page = 0; page < m_pagePoints.size(); ++page) {
        const QSizeF points = shownPoints(page);
        m_pageTops.append(top);
        top += qMax(1, qRound(m_pageWidth * points.height() / points.width())) + Spacing;
    }
    m_contentHeight = m_pagePoints.isEmpty() ? 0 : top - Spacing + Margin;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, qMax(0, m_contentHeight - viewport()->height()));
    placeSpinner();
    viewport()->update();
}

QSize PdfView::pictureBox() const
{
    // Drawn at the screen's pixels, no wider than the kit draws a page.
    const int width = qMin(qCeil(m_pageWidth * devicePixelRatioF()), PdfHelper::PageWidth);
    return QSize(qMax(1, width), 0);
}

void PdfView::updatePictures()
{
    if (m_pagePoints.isEmpty() || !m_session->isOpen()) {
        placeSpinner();
        return;
    }
    const int top = verticalScrollBar()->value();
    const QRect shown(0, top, viewport()->width(), qMax(1, viewport()->height()));
    int first = -1;
    int last = -1;
    for (int page = 0; page < m_pagePoints.size(); ++page) {
        if (pageRect(page).intersects(shown)) {
            if (first < 0)
                first = page;
            last = page;
        }
    }
    if (first < 0) {
        first = 0;
        last = 0;
    }
    const int keepFirst = qMax(0, first - KeptPagesAround);
    const int keepLast = qMin(int(m_pagePoints.size()) - 1, last + KeptPagesAround);
    for (auto picture = m_pictures.begin(); picture != m_pictures.end();) {
        if (picture.key() < keepFirst || picture.key() > keepLast) {
            m_fitted.remove(picture.key());
            picture = m_pictures.erase(picture);
        } else
            ++picture;
    }
    // The pages shown first, then one below and one above them.
    QList<int> wanted;
    for (int page = first; page <= last; ++page)
        wanted.append(page);
    if (last + 1 < m_pagePoints.size())
        wanted.append(last + 1);
    if (first - 1 >= 0)
        wanted.append(first - 1);
    const QSize box = pictureBox();
    // What was queued and not yet asked of the helper is asked again as wanted now; only the
    // request with the helper is still coming.
    m_session->clearQueue();
    m_asked.clear();
    if (const std::optional<PdfRenderSession::Request> flight = m_session->requestInFlight())
        m_asked.insert(flight->page, flight->box.width());
    for (int page : std::as_const(wanted)) {
        const QImage held = m_pictures.value(page);
        const QSizeF points = shownPoints(page);
        const quint32 fitted
            = PdfHelperProtocol::fittedPixels(points.width(), points.height(), quint32(box.width()), 0).width;
        const bool current = !held.isNull() && quint32(held.width()) + RedrawSlack >= fitted;
        if (current || m_failedPages.contains(page) || m_asked.value(page, -1) == box.width())
            continue;
        m_asked.insert(page, box.width());
        m_session->draw(page, box);
    }
    placeSpinner();
}

void PdfView::placeSpinner()
{
    const bool waiting = m_opening || (!m_failure && isDrawing());
    if (!waiting) {
        m_spinner->stopAnimating();
        return;
    }
    m_spinner->move((viewport()->width() - SpinnerSide) / 2, (viewport()->height() - SpinnerSide) / 2);
    m_spinner->startAnimating();
    m_spinner->raise();
}

void PdfView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
    const int top = verticalScrollBar()->value();
    for (int page = 0; page < m_pagePoints.size(); ++page) {
        const QRect place = pageRect(page).translated(0, -top);
        if (!place.intersects(event->rect()))
            continue;
        const QImage picture = m_pictures.value(page);
        if (!picture.isNull()) {
            m_fitted[page].draw(painter, place, picture, viewport());
            continue;
        }
        painter.fillRect(place, Qt::white);
        if (const std::optional<PdfRewrite::Verdict> failure = pageFailure(page)) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawText(place.adjusted(Margin * 2, Margin * 2, -Margin * 2, -Margin * 2),
                Qt::AlignCenter | Qt::TextWordWrap,
                *failure == PdfRewrite::Verdict::tooLarge
                    ? QCoreApplication::translate("Nimbra", "This page is too large to show.")
                    : QCoreApplication::translate("Nimbra", "This page could not be shown."));
        }
    }
}

void PdfView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The same place in the document stays at the top.
    const double fraction = m_contentHeight > 0 ? double(verticalScrollBar()->value()) / m_contentHeight : 0;
    layoutPages();
    verticalScrollBar()->setValue(qRound(fraction * m_contentHeight));
    updatePictures();
}

void PdfView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    m_session->setPaused(false);
    updatePictures();
}

void PdfView::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    // Nobody sees the pages: the helper's place goes to whoever needs one. What is shown stays.
    m_session->setPaused(true);
}

void PdfView::scrollContentsBy(int, int)
{
    viewport()->update();
    updatePictures();
}

} // namespace NimbraPro
