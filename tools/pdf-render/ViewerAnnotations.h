#pragma once

#include <QByteArray>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a viewer on the person's desktop draws of a page's annotations: poppler decides which it
// shows and with which appearance, and makes the appearances a document leaves to its viewer
// (fields whose form asks for new ones or that have none, free texts, markup, note icons), as it
// does when it draws the page. Only the helper (and tests) link it.
namespace NimbraPro::PdfRewrite {

// A PDF object the viewer made, held apart from the reader that made it: what it names of the
// document stays a reference to the document's own object.
struct MadeObject
{
    enum class Kind { null, boolean, integer, real, string, name, array, dictionary, reference, stream };
    Kind kind = Kind::null;
    bool boolean = false;
    long long integer = 0;
    double real = 0;
    std::string text; // a string's bytes, a name without its slash
    std::vector<MadeObject> items; // an array's
    std::vector<std::pair<std::string, MadeObject>> entries; // a dictionary's, or a stream's dictionary
    int number = 0; // a reference's object
    int generation = 0;
    QByteArray data; // a stream's, unpacked
};

using Placement = std::array<double, 6>; // a matrix a b c d e f

// One annotation as the viewer draws it over the page: its appearance, a form that maps from its
// own space to the page's by `placement` (its /Matrix taken in) and is clipped to its /BBox, and,
// for a link, the border the viewer strokes around it.
struct DrawnAnnotation
{
    Placement placement {};
    // The appearance: an object of the document (its number and generation), or, when
    // `made` is set, the one the viewer made for it.
    int number = 0;
    int generation = 0;
    std::shared_ptr<const MadeObject> made;

    struct Border
    {
        Placement placement {}; // from the page's space, for an annotation that does not turn
        double rectangle[4] {}; // x1 y1 x2 y2
        double width = 1;
        double rgb[3] {};
        std::vector<double> dash;
        bool underlined = false;
    };
    std::optional<Border> border;
};

// `value` in plain digits that the viewer reads back as the very same number: poppler adds the
// digits after the point one by one, a little off the nearest decimal, so an edge of a box set by
// a number written as the nearest decimal may fall on the next pixel. The nearest decimal when no
// such digits are found near it; empty for a number that is not finite.
std::string viewerDecimal(double value);

class ViewerAnnotations
{
public:
    ViewerAnnotations();
    ~ViewerAnnotations();
    ViewerAnnotations(const ViewerAnnotations &) = delete;
    ViewerAnnotations &operator=(const ViewerAnnotations &) = delete;

    // Opens `pdf`, which must outlive this object, as the viewer opens it without a password.
    // False when the viewer cannot.
    bool open(const QByteArray &pdf);
    // The layer whose object is `number` and `generation` shown or hidden, as viewing the page
    // leaves it.
    void setLayerShown(int number, int generation, bool shown);
    // The pages the viewer shows of the document.
    int pageCount();
    // What the viewer draws over the page whose object is `number` and `generation`, in the order
    // it draws it; none when the viewer finds no such page or cannot read what it draws.
    std::optional<std::vector<DrawnAnnotation>> annotations(int number, int generation);

    // Whether what the viewer walks by recursion when it reads the page's annotations goes no
    // deeper than `most` levels: each annotation's /Parent chain and its action with those /Next
    // to it, and (at the first page asked, as it reads the whole form then) every field of the
    // form down its /Kids with the same of each. Walked here with lists of our own, from what the
    // viewer has read of the document: the same objects, at little more cost.
    bool withinDepths(int number, int generation, int most);

    // The viewer's shared settings, made once in the process before the first document.
    static void prepare();

private:
    struct Document;
    std::unique_ptr<Document> m_document;
};

} // namespace NimbraPro::PdfRewrite
