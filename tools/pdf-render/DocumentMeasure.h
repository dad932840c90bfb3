#pragma once

#include "NimbraPro/platform/PdfRewrite.h"
#include "ViewerAnnotations.h"

// The current qpdf API, without the deprecated PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QByteArray>

#include <map>
#include <set>
#include <vector>

// Opening a document and measuring it against the kit's limits before anything of it is drawn or
// sent: its page tree and layers when it is opened, and each page as it is drawn (its own streams,
// then the annotations a viewer draws over it), unpacking each stream no further than the limits.
namespace NimbraPro::PdfRewrite {

// The most layers a document may have: each is read when it is opened and carried when it is sent.
inline constexpr int MaxLayers = 4096;
// The most fonts its form may offer its fields: the viewer reads them all at the first page with a
// field (20,000 took it a second).
inline constexpr int MaxFormFonts = 1024;
// The most levels of what the readers walk by recursing once a level (qpdf the page tree, poppler
// a field's /Parent and /Kids and an action's /Next), each walked here first with a list of our
// own. A page tree of MaxPages pages is that deep at most even as a chain of one page a level, and
// a field names itself by its path, a few levels in real forms; the readers crash on the helper's
// stack past some 40,000 levels, and poppler's work on a field grows with the square of its depth.
inline constexpr int MaxReaderDepth = 1000;

// A document's pages as far as they are read: its first page when it is opened, every page once
// something needs more than the first.
struct PageTree
{
    int declared = 0; // the pages the tree says it has
    std::vector<QPDFPageObjectHelper> pages; // the first, or all
    bool allRead = false;
};

// The document read from `pdf` (its cross-reference and catalog) and measured as far as its
// opening goes: its layers, the page count its page tree declares and its first page, found
// without reading the other pages (a tree that does not say its count is walked whole). So a long
// document opens in the time of a short one. Throws what qpdf throws.
Verdict openDocument(QPDF &source, const QByteArray &pdf, PageTree &tree);
// Every page read and measured against the limits: unreadable when the tree is not what its
// opening said (another count, another first page). Throws what qpdf throws.
Verdict readAllPages(QPDF &source, PageTree &tree);

// Adds up the unpacked bytes of what a page draws against MaxDecodedBytes. Each stream is
// unpacked at most once; a content stream counts at every listing.
class DecodedBytes
{
public:
    // What the page draws as it is in the document: its content streams, with what its
    // resources, its transparency group and its annotations reach.
    bool addPage(QPDFPageObjectHelper &page);
    // What the page draws of itself alone: its content streams, resources and group.
    bool addOwnDrawing(QPDFPageObjectHelper &page);
    // What the annotations a viewer draws over the page reach: their appearances, the document's
    // own or made by the viewer, with everything they name.
    bool addAnnotations(QPDF &source, const std::vector<DrawnAnnotation> &annotations);

private:
    bool addContents(QPDFObjectHandle contents);
    bool addReached(QPDFObjectHandle object);
    bool addMade(QPDF &source, const MadeObject &made);
    bool addStreamUse(QPDFObjectHandle stream);
    qint64 unpackedSize(QPDFObjectHandle stream) const;

    std::map<int, qint64> m_sizes;
    std::set<int> m_visited;
    qint64 m_total = 0;
    int m_objectsWalked = 0;
};

// The page's turn as the viewer draws it, in degrees: 0, 90, 180 or 270. Its size and the page
// as sent both turn by it.
int pageRotation(QPDFPageObjectHelper &page);

// Whether the page has annotations a viewer may draw over it.
bool hasAnnotations(QPDFPageObjectHelper &page);

} // namespace NimbraPro::PdfRewrite
