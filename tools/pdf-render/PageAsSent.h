#pragma once

#include "ViewerAnnotations.h"

// The current qpdf API, without the deprecated PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QByteArray>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Writing pages as they are sent: each page's own drawing exactly as it is (its content, fonts
// and pictures, still compressed as they were), the annotations a viewer draws over it as that
// viewer draws them, and nothing else of the document - only what drawing the pages reaches.
namespace NimbraPro::PdfRewrite {

// Copies objects of a document into a new one with only what drawing them uses: what acts
// (actions, scripts, links, attachments), what leads back into the document (a dictionary's /P
// or /Parent, pages, annotations, fields, outlines) and what only describes (metadata, structure)
// stay behind. Shared objects stay shared; however deep a chain of objects, copying it takes no
// deeper a stack. Stream data passes as it is compressed, read from the document as it is written.
class CleanCopy
{
public:
    CleanCopy(QPDF &target, QPDF &source);

    // `object` of the source in the target.
    QPDFObjectHandle operator()(QPDFObjectHandle object);
    // `stream`, an annotation's appearance, as a form the page draws where the viewer places it:
    // without the matrix, layer and group the viewer does not apply to an appearance.
    QPDFObjectHandle appearance(QPDFObjectHandle stream);
    // The target's copy of `object` is `copy` (a layer carried as the catalog's).
    void copiedAs(QPDFObjectHandle object, QPDFObjectHandle copy);
    // An appearance the viewer made, with what it names of the source copied.
    QPDFObjectHandle made(const MadeObject &object);

    QPDF &target() { return m_target; }
    QPDF &source() { return m_source; }

private:
    QPDFObjectHandle shell(QPDFObjectHandle object);
    void fill();

    QPDF &m_target;
    QPDF &m_source;
    std::map<QPDFObjGen, QPDFObjectHandle> m_copies;
    std::map<QPDFObjGen, QPDFObjectHandle> m_appearances;
    // Containers made and still to be filled: each source object with its copy.
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> m_pending;
};

// The layers of the source and which of them a viewer shows at first, as its catalog says, in
// the target's catalog: each layer with its name and intent only, its default state kept.
void carryOptionalContent(CleanCopy &copy);

// A new page of the target that draws `page` exactly as it is and `annotations` over it as the
// viewer places them; its size, crop box, rotation, unit and transparency group as the page's.
// `names` prefixes the resources it adds, which the page's own content cannot name.
QPDFObjectHandle pageAsSent(CleanCopy &copy, QPDFPageObjectHelper &page,
    const std::vector<DrawnAnnotation> &annotations, const std::string &names);

// Keys that no drawing reads, and that lead to what acts, to the rest of the document or to what
// only describes; and dictionaries that are no drawing, whoever names them. What is sent, and
// what is measured of a page, leave them behind.
bool droppedKey(const std::string &key, QPDFObjectHandle value);
bool droppedDictionary(QPDFObjectHandle dictionary);

// The rectangle of `box`, corners ordered; none when it is no rectangle.
std::optional<QPDFObjectHandle::Rectangle> orderedBox(QPDFObjectHandle box);

// The target written out, its streams as they came, at least the source's version.
QByteArray written(QPDF &target, const std::string &minimumVersion);

} // namespace NimbraPro::PdfRewrite
