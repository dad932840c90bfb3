#pragma once

#include "NimbraPro/platform/FittedPicture.h"
#include "NimbraPro/platform/PdfHelper.h"
#include "NimbraPro/platform/PdfRewrite.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <optional>

namespace NimbraPro {

class ActivityIndicatorView;

// Every page of a store PDF one under the other, each as wide as the view, drawn by the kit's
// PDF helper in a process of its own (PdfRenderSession): a spinner while the file is read and
// its pages counted and while a page shown has no picture yet; a page drawn anew when the view
// becomes wider. Only the pictures near what is shown are kept, and only pages shown or next
// are drawn. A page the helper cannot draw shows a notice in its place; the others go on.
// Nothing here waits for the helper, and closing the view kills it at once. The helper serves
// only a view that shows: hidden (also with a screen over it), the view lets it go and keeps
// its pictures and the document; shown again, the helper opens it again for the pages wanted.
class PdfView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Space around the pages and between them, in points.
    static constexpr int Margin = 6;
    static constexpr int Spacing = 3;

    explicit PdfView(QWidget *parent = nullptr);
    ~PdfView() override;

    // Reads the store's file on a worker and hands it to the helper; false (and an empty view)
    // at once when the path is not the store's.
    bool openFile(const QString &path);
    int pageCount() const { return int(m_pagePoints.size()); }
    // The file is read or its pages counted (the spinner turns).
    bool isOpening() const { return m_opening; }
    // Whether a page shown is still waiting for its picture.
    bool isDrawing() const;
    // Why the document is not shown, once the helper refused it or failed.
    std::optional<PdfRewrite::Verdict> failure() const { return m_failure; }
    // Why a page could not be drawn, if it could not.
    std::optional<PdfRewrite::Verdict> pageFailure(int page) const
    {
        return m_failedPages.contains(page) ? std::optional(m_failedPages.value(page)) : std::nullopt;
    }
    // The picture held for a page (null while none is); its width is what it was drawn at.
    QImage pagePicture(int page) const { return m_pictures.value(page); }
    // Whether a page is shown through a copy fitted to its place (one drawn for another width).
    bool isPageFitted(int page) const;
    int heldPictureCount() const { return int(m_pictures.size()); }
    // A page's place in the scrolled content, in points.
    QRect pageRect(int page) const;
    ActivityIndicatorView *spinner() const { return m_spinner; }

signals:
    // The helper refused the document or failed: the view stays empty.
    void failed(PdfRewrite::Verdict verdict);
    // A page's picture came and is shown.
    void pageShown(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Read
    {
        std::optional<PdfHelper::Document> document;
        PdfRewrite::Verdict verdict = PdfRewrite::Verdict::unreadable;
        std::optional<PdfHelper::FirstPage> firstPage;
    };
    void documentRead(const Read &read);
    void opened();
    void sized();
    // The session's page sizes taken, with what the view knew of them.
    void takeSizes();
    // A page's size as it is laid out.
    QSizeF shownPoints(int page) const;
    void pageDrawn(int page, const QImage &picture, const QSize &box);
    void documentFailed(PdfRewrite::Verdict verdict);
    void pageFailed(int page, PdfRewrite::Verdict verdict);
    void layoutPages();
    // Asks for the pictures the pages near what is shown lack, and lets go of those far off.
    void updatePictures();
    QSize pictureBox() const;
    void placeSpinner();

    PdfRenderSession *m_session = nullptr;
    ActivityIndicatorView *m_spinner = nullptr;
    QList<QSizeF> m_pagePoints;
    QList<int> m_pageTops;
    int m_pageWidth = 0;
    int m_contentHeight = 0;
    QHash<int, QImage> m_pictures;
    // A page's picture at the pixels of its place, where it was drawn for another width.
    QHash<int, FittedPicture> m_fitted;
    QHash<int, int> m_asked; // page: the width asked of the helper for it
    QHash<int, PdfRewrite::Verdict> m_failedPages;
    std::optional<PdfRewrite::Verdict> m_failure;
    bool m_opening = false;
    quint64 m_generation = 0; // a file read for an earlier openFile is dropped
};

} // namespace NimbraPro
