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
#include <tuple>
#include <vector>

// Writing pages as they are sent: each page's own drawing exactly as it is (its content, fonts
// and pictures, still compressed as they were), the annotations a viewer draws over it as that
// viewer draws them, and nothing else of the document - only what drawing the pages reaches.
namespace NimbraPro::PdfRewrite {

// What an object of a document is to the pages that draw it, which decides what of it is copied.
enum class Role : unsigned char {
    plain, // numbers, names, strings and arrays of them: no dictionary, no stream
    resources,
    fonts, // a map of names to fonts, and so on
    xobjects,
    graphicsStates,
    colourSpaces,
    patterns,
    shadings,
    properties,
    xobject, // a form or a picture, by its subtype
    form,
    appearance, // a form the page draws where the viewer places it
    image,
    imageMask, // a picture, or the colours an image leaves out
    font,
    fontDescriptor,
    fontFile,
    encoding, // a name, a dictionary of differences or a CMap
    encodingDictionary,
    cmap,
    cidSystemInfo,
    glyphs,
    glyph,
    data, // a stream of data, with how it is packed
    filterParameters,
    graphicsState,
    graphicsStateFont,
    softMask,
    group,
    colourSpace,
    iccProfile,
    calibration,
    deviceNAttributes,
    colourants,
    process,
    pattern,
    shading,
    function,
    functions, // a function, an array of them or a name
    optionalContent, // a layer or a membership of layers
    layer,
    membership,
    visibility,
    propertyList,
    dropped,
};

// Copies objects of a document into a new one with only what drawing them uses: each object by
// its role, with only the keys a renderer reads for that kind of object; what acts (actions,
// scripts, links, attachments), what leads back into the document (a dictionary's /P or /Parent,
// pages, annotations, fields, outlines), what only describes (metadata, structure) and what only
// printers or other programs read (PostScript, OPI) stay behind. Shared objects stay shared;
// however deep a chain of objects, copying it takes no deeper a stack. Stream data passes as it is
// compressed, read from the document as it is written; the drawings the viewer made are written
// again token by token, with numbers every reader reads alike, or refused.
class CleanCopy
{
public:
    CleanCopy(QPDF &target, QPDF &source);

    // `object` of the source, as `role`, in the target.
    QPDFObjectHandle operator()(QPDFObjectHandle object, Role role);
    // `stream`, an annotation's appearance, as a form the page draws where the viewer places it:
    // without the matrix, layer and group the viewer does not apply to an appearance.
    QPDFObjectHandle appearance(QPDFObjectHandle stream);
    // The target's copy of `object` is `copy` (a layer carried as the catalog's).
    void copiedAs(QPDFObjectHandle object, QPDFObjectHandle copy);
    // An appearance the viewer made, with what it names of the source copied, as appearance().
    QPDFObjectHandle made(const MadeObject &object);

    QPDF &target() { return m_target; }
    QPDF &source() { return m_source; }

private:
    QPDFObjectHandle shell(QPDFObjectHandle object, Role role);
    QPDFObjectHandle held(const MadeObject &object);
    void fill();

    QPDF &m_target;
    QPDF &m_source;
    // What the viewer made, held as objects until it is copied like the source's.
    QPDF m_made;
    std::map<std::tuple<const QPDF *, QPDFObjGen, Role>, QPDFObjectHandle> m_copies;
    // Containers made and still to be filled: each source object with its copy and role.
    std::vector<std::tuple<QPDFObjectHandle, QPDFObjectHandle, Role>> m_pending;
};

// `drawing`, a content stream, read token by token and written again: each number plain digits
// with a point at most, within what every reader holds, strings and names as qpdf writes them,
// only the operators of drawing. Throws std::runtime_error for what no reader reads alike (a
// string or token left open, a number past any reader's, a word that is no operator, an inline
// picture).
std::string readableDrawing(const std::string &drawing);

// The layers a viewer turns on or off as the page is viewed: those its default configuration
// names for the View event (its /AS), each as its usage's /ViewState says; with its object.
std::map<QPDFObjGen, bool> viewedLayers(QPDF &source);

// The layers of the source and which of them a viewer shows at first, as its catalog says, in
// the target's catalog: each layer with its name and intent only, its default state kept but for
// the layers viewing turns on or off, which are written as viewing leaves them.
void carryOptionalContent(CleanCopy &copy);

// A new page of the target that draws `page` exactly as it is and `annotations` over it as the
// viewer places them; its size, crop box, rotation, unit and transparency group as the page's.
// `names` prefixes the resources it adds, which the page's own content cannot name.
QPDFObjectHandle pageAsSent(CleanCopy &copy, QPDFPageObjectHelper &page,
    const std::vector<DrawnAnnotation> &annotations, const std::string &names);

// The rectangle of `box`, corners ordered; none when it is no rectangle.
std::optional<QPDFObjectHandle::Rectangle> orderedBox(QPDFObjectHandle box);

// The target written out, its streams as they came, at least the source's version.
QByteArray written(QPDF &target, const std::string &minimumVersion);

} // namespace NimbraPro::PdfRewrite
