#include "ViewerAnnotations.h"

#include <Annot.h>
#include <Array.h>
#include <Catalog.h>
#include <Error.h>
#include <Form.h>
#include <Gfx.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Object.h>
#include <OptionalContent.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <XRef.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace NimbraPro::PdfRewrite {

namespace {

// The appearance poppler draws an annotation with, as it holds it: a reference to the document's
// own, or one it made. Reached through a class of ours, as poppler keeps it to itself.
struct AnnotationInside : Annot
{
    static Object Annot::*appearanceMember() { return &AnnotationInside::appearance; }
    // As a viewer shows a page on screen: not hidden, not for print only, its layer on.
    static bool shownOnScreen(Annot &annotation)
    {
        bool (Annot::*visible)(bool) = &AnnotationInside::isVisible;
        return (annotation.*visible)(false);
    }
    // The turn that keeps an annotation that does not turn with its page upright.
    static int turn(const Annot &annotation)
    {
        int (Annot::*rotation)() const = &AnnotationInside::getRotation;
        return (annotation.*rotation)();
    }
    // The state the appearance is chosen, or made, by.
    static std::unique_ptr<GooString> Annot::*stateMember() { return &AnnotationInside::appearState; }
};

// A widget's caption, which poppler keeps to itself.
struct CharacteristicsInside : AnnotAppearanceCharacs
{
    static std::unique_ptr<GooString> AnnotAppearanceCharacs::*captionMember()
    {
        return &CharacteristicsInside::normalCaption;
    }
};

// Poppler exports no type information for a choice field, which the undefined-behaviour
// sanitizer's check of an object's dynamic type needs to link. So a choice field is read here,
// without that check, rather than through its own inline accessors, which carry it.
#if defined(__clang__)
#define NIMBRA_NO_DYNAMIC_TYPE_CHECK __attribute__((no_sanitize("vptr")))
#else
#define NIMBRA_NO_DYNAMIC_TYPE_CHECK
#endif

// A list box's options as poppler holds them, chosen here without writing the field back.
struct ChoiceInside : FormFieldChoice
{
    NIMBRA_NO_DYNAMIC_TYPE_CHECK static bool isCombo(const FormFieldChoice &field)
    {
        return field.*(&ChoiceInside::combo);
    }
    NIMBRA_NO_DYNAMIC_TYPE_CHECK static int count(const FormFieldChoice &field)
    {
        return field.*(&ChoiceInside::choices) ? field.*(&ChoiceInside::numChoices) : 0;
    }
    // What a value names an option by: its export value, or its shown name where it has none.
    NIMBRA_NO_DYNAMIC_TYPE_CHECK static const GooString *valueOf(const FormFieldChoice &field, int index)
    {
        const ChoiceOpt &option = (field.*(&ChoiceInside::choices))[index];
        return option.exportVal ? option.exportVal : option.optionName;
    }
    NIMBRA_NO_DYNAMIC_TYPE_CHECK static void select(FormFieldChoice &field, const std::vector<bool> &selected)
    {
        ChoiceOpt *const options = field.*(&ChoiceInside::choices);
        for (size_t index = 0; options && index < selected.size(); ++index)
            options[index].selected = selected[index];
    }
};

Placement multiplied(const Placement &first, const Placement &second)
{
    const auto &[a, b, c, d, e, f] = first;
    const auto &[p, q, r, s, t, u] = second;
    return { a * p + b * r, a * q + b * s, c * p + d * r, c * q + d * s, e * p + f * r + t, e * q + f * s + u };
}

std::optional<Placement> inverted(const Placement &matrix)
{
    const auto &[a, b, c, d, e, f] = matrix;
    const double determinant = a * d - b * c;
    if (determinant == 0 || !std::isfinite(determinant))
        return std::nullopt;
    return Placement { d / determinant, -b / determinant, -c / determinant, a / determinant,
        (c * f - d * e) / determinant, (b * e - a * f) / determinant };
}

bool finite(const Placement &matrix)
{
    return std::all_of(matrix.begin(), matrix.end(), [](double value) { return std::isfinite(value); });
}

// Draws nothing, and notes where poppler places an annotation's appearance: the first clip after
// the annotation starts is the appearance's box, set in the form's space. So the placement is
// poppler's own, whatever the annotation's kind, rectangle, turn or matrix.
class PlacementRecorder final : public OutputDev
{
public:
    bool upsideDown() override { return false; }
    bool useDrawChar() override { return false; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return false; }

    void setDefaultCTM(const double *ctm) override
    {
        OutputDev::setDefaultCTM(ctm);
        std::copy(ctm, ctm + 6, m_default.begin());
    }
    void clip(GfxState *state) override { note(state); }
    void eoClip(GfxState *state) override { note(state); }

    void startAnnotation() { m_placed.reset(); }

    // The placement from the appearance's space to the page's, once it was drawn.
    std::optional<Placement> placed() const
    {
        const std::optional<Placement> pageToDevice = inverted(m_default);
        if (!m_placed || !pageToDevice)
            return std::nullopt;
        return multiplied(*m_placed, *pageToDevice);
    }

private:
    void note(GfxState *state)
    {
        if (m_placed)
            return;
        const double *ctm = state->getCTM();
        m_placed = Placement { ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5] };
    }

    Placement m_default { 1, 0, 0, 1, 0, 0 };
    std::optional<Placement> m_placed;
};

// Only the placement is wanted of poppler's drawing: the appearance's content stops at once.
bool stopDrawing(void *)
{
    return true;
}

void quiet(ErrorCategory, Goffset, const char *)
{ }

// A check box whose value names an on state it has no appearance for, which poppler draws off, by
// its /AS: other viewers show it ticked, as its value says. Drawn so by poppler, as it makes a
// ticked box's appearance, with the caption it has or the check mark other viewers draw where it
// has none. A box with an appearance for an on state (its own, or a box of its group's, which
// the value may name) is drawn as poppler draws it.
void tickAsTheValueSays(AnnotWidget &widget)
{
    Dict *dictionary = widget.getAnnotObj().getDict();
    const Object type = Form::fieldLookup(dictionary, "FT");
    const Object flags = Form::fieldLookup(dictionary, "Ff");
    constexpr int RadioOrPush = 0x8000 | 0x10000;
    if (!type.isName("Btn") || (flags.isInt() && (flags.getInt() & RadioOrPush)))
        return;
    const Object value = Form::fieldLookup(dictionary, "V");
    std::unique_ptr<GooString> &state = widget.*AnnotationInside::stateMember();
    if (!value.isName() || value.isName("Off") || (state && state->cmp("Off") != 0))
        return;
    const Object appearances = dictionary->lookup("AP");
    const Object normal = appearances.isDict() ? appearances.dictLookup("N") : Object();
    if (normal.isStream())
        return;
    for (int index = 0; normal.isDict() && index < normal.dictGetLength(); ++index) {
        if (std::string_view(normal.dictGetKey(index)) != "Off")
            return;
    }
    if (!widget.getAppearCharacs())
        widget.setAppearCharacs(std::make_unique<AnnotAppearanceCharacs>(nullptr));
    std::unique_ptr<GooString> &caption = widget.getAppearCharacs()->*CharacteristicsInside::captionMember();
    if (!caption)
        caption = std::make_unique<GooString>("4");
    state = std::make_unique<GooString>(value.getName());
    (widget.*AnnotationInside::appearanceMember()).setToNull();
}

// A list box whose selected indexes (/I) and value disagree: poppler makes its appearance from
// the indexes, other viewers from the value. Chosen as the value says, where it names an option
// (as poppler reads a value where there are no indexes).
NIMBRA_NO_DYNAMIC_TYPE_CHECK void selectAsTheValueSays(FormField &field)
{
    if (field.getType() != formChoice || !field.getObj()->isDict())
        return;
    auto &choice = static_cast<FormFieldChoice &>(field);
    if (ChoiceInside::isCombo(choice))
        return;
    const Object value = Form::fieldLookup(field.getObj()->getDict(), "V");
    const auto names = [&choice](int index, const Object &text) {
        const GooString *option = ChoiceInside::valueOf(choice, index);
        return text.isString() && option && option->cmp(text.getString()) == 0;
    };
    // A text names the first option it matches; a list, every option one of its texts matches.
    std::vector<bool> selected(size_t(std::max(ChoiceInside::count(choice), 0)));
    bool named = false;
    for (int index = 0; index < int(selected.size()); ++index) {
        bool chosen = names(index, value);
        for (int item = 0; value.isArray() && item < value.arrayGetLength() && !chosen; ++item)
            chosen = names(index, value.arrayGet(item));
        selected[size_t(index)] = chosen;
        named = named || chosen;
        if (chosen && value.isString())
            break;
    }
    if (named)
        ChoiceInside::select(choice, selected);
}

// Made objects nest no deeper: what poppler makes is a form, its resources and what they hold.
constexpr int MostMadeDepth = 16;

// Whether poppler made the object `reference` names (added it, or changed it, as it made an
// appearance) rather than read it from the document: by poppler's own mark on what it adds, not
// by its number (poppler takes a free number for what it adds, and numbers past the first count
// for objects it finds once it rebuilds a broken cross-reference).
bool madeByViewer(XRef *xref, const Ref &reference)
{
    return reference.num >= 0 && reference.num < xref->getNumObjects()
        && xref->getEntry(reference.num, false)->getFlag(XRefEntry::Updated);
}

// `object` as poppler made it, apart from poppler; what it names of the document stays a
// reference. False for what no viewer could read (a number that is none).
bool copyMade(const Object &object, XRef *xref, int depth, MadeObject &into)
{
    if (depth > MostMadeDepth)
        return false;
    using Kind = MadeObject::Kind;
    switch (object.getType()) {
    case objNull:
        into.kind = Kind::null;
        return true;
    case objBool:
        into.kind = Kind::boolean;
        into.boolean = object.getBool();
        return true;
    case objInt:
        into.kind = Kind::integer;
        into.integer = object.getInt();
        return true;
    case objInt64:
        into.kind = Kind::integer;
        into.integer = object.getInt64();
        return true;
    case objReal:
        into.kind = Kind::real;
        into.real = object.getReal();
        return std::isfinite(into.real);
    case objString:
    case objHexString: {
        const GooString *text = object.getType() == objString ? object.getString() : object.getHexString();
        into.kind = Kind::string;
        into.text.assign(text->c_str(), size_t(text->getLength()));
        return true;
    }
    case objName:
        into.kind = Kind::name;
        into.text = object.getName();
        return true;
    case objArray:
        into.kind = Kind::array;
        into.items.resize(size_t(object.arrayGetLength()));
        for (int index = 0; index < object.arrayGetLength(); ++index) {
            if (!copyMade(object.arrayGetNF(index), xref, depth + 1, into.items[size_t(index)]))
                return false;
        }
        return true;
    case objDict:
    case objStream: {
        Dict *dictionary = object.isDict() ? object.getDict() : object.streamGetDict();
        into.kind = object.isDict() ? Kind::dictionary : Kind::stream;
        for (int index = 0; index < dictionary->getLength(); ++index) {
            const std::string key = dictionary->getKey(index);
            // A stream's data comes unpacked.
            if (into.kind == Kind::stream
                && (key == "Length" || key == "Filter" || key == "DecodeParms" || key == "DL"))
                continue;
            MadeObject value;
            if (!copyMade(dictionary->getValNF(index), xref, depth + 1, value))
                return false;
            into.entries.emplace_back(key, std::move(value));
        }
        if (into.kind == Kind::stream) {
            const std::vector<unsigned char> data = object.getStream()->toUnsignedChars();
            into.data = QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
        }
        return true;
    }
    case objRef: {
        const Ref reference = object.getRef();
        if (!madeByViewer(xref, reference)) {
            into.kind = Kind::reference;
            into.number = reference.num;
            into.generation = reference.gen;
            return true;
        }
        // An object poppler added as it made the appearance (a stamp's picture).
        return copyMade(xref->fetch(reference), xref, depth + 1, into);
    }
    default:
        return false;
    }
}

// Whether a stream's dictionary (not what it refers to) holds a whole number past 64 bits, which
// poppler reads as a real and qpdf reads as no object at all: an appearance of such a matrix or
// box, which the viewer draws, is then handed over as poppler read it.
bool holdsIntegerPastInt64(const Object &stream)
{
    if (!stream.isStream())
        return false;
    constexpr double Past = 9223372036854775807.0;
    const auto past = [&](const Object &value) {
        return value.isReal() && std::abs(value.getReal()) >= Past && value.getReal() == std::floor(value.getReal());
    };
    Dict *dictionary = stream.streamGetDict();
    for (int index = 0; index < dictionary->getLength(); ++index) {
        const Object &value = dictionary->getValNF(index);
        if (past(value))
            return true;
        for (int item = 0; value.isArray() && item < value.arrayGetLength(); ++item) {
            if (past(value.arrayGetNF(item)))
                return true;
        }
    }
    return false;
}

// The number poppler's reader makes of plain digits, as it makes it: the whole part exact while
// it fits 64 bits, then each digit after the point added at a tenth of the last one's scale.
double readAsTheViewer(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t point = std::min(text.find('.'), text.size());
    double read = 0;
    long long whole = 0;
    bool overflown = false;
    for (size_t index = 0; index < point; ++index) {
        const int digit = text[index] - '0';
        if (!overflown && whole > (std::numeric_limits<long long>::max() - digit) / 10) {
            overflown = true;
            read = double(whole);
        }
        if (overflown)
            read = read * 10.0 + digit;
        else
            whole = whole * 10 + digit;
    }
    if (!overflown)
        read = double(whole);
    double scale = 0.1;
    for (size_t index = point + 1; index < text.size(); ++index) {
        read = read + scale * (text[index] - '0');
        scale *= 0.1;
    }
    return negative ? -read : read;
}

// The border poppler strokes around a link, as Gfx::drawAnnot does: the annotation's width and
// dash, in its colour when that is RGB (black otherwise), none for a transparent one.
std::optional<DrawnAnnotation::Border> linkBorder(Annot &annotation)
{
    const PDFRectangle &rectangle = annotation.getRect();
    const AnnotBorder *border = annotation.getBorder();
    const AnnotColor *colour = annotation.getColor();
    if (rectangle.x1 == rectangle.x2 || rectangle.y1 == rectangle.y2 || !border || !(border->getWidth() > 0)
        || (colour && colour->getSpace() == AnnotColor::colorTransparent))
        return std::nullopt;
    DrawnAnnotation::Border drawn;
    drawn.rectangle[0] = rectangle.x1;
    drawn.rectangle[1] = rectangle.y1;
    drawn.rectangle[2] = rectangle.x2;
    drawn.rectangle[3] = rectangle.y2;
    drawn.width = border->getWidth();
    if (colour && colour->getSpace() == AnnotColor::colorRGB)
        std::copy(colour->getValues(), colour->getValues() + 3, drawn.rgb);
    if (border->getStyle() == AnnotBorder::borderDashed)
        drawn.dash = border->getDash();
    drawn.underlined = border->getStyle() == AnnotBorder::borderUnderlined;
    drawn.placement = { 1, 0, 0, 1, 0, 0 };
    if (const int rotate = AnnotationInside::turn(annotation); rotate != 0) {
        // Turned back about its top left corner, as the viewer keeps it upright.
        const double angle = rotate * M_PI / 180;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double x = rectangle.x1;
        const double y = rectangle.y2;
        drawn.placement = { c, -s, s, c, -c * x - s * y + x, -c * y + s * x + y };
    }
    const bool numbers = finite(drawn.placement) && std::isfinite(drawn.width)
        && std::all_of(
            std::begin(drawn.rectangle), std::end(drawn.rectangle), [](double v) { return std::isfinite(v); })
        && std::all_of(drawn.dash.begin(), drawn.dash.end(), [](double v) { return std::isfinite(v) && v >= 0; });
    if (!numbers)
        return std::nullopt;
    return drawn;
}

} // namespace

// A field's parents no form nests deeper: past them a widget is read as it stands alone.
constexpr int MostFieldDepth = 64;

// What poppler walks by recursion, walked with lists of our own, each as poppler walks it: a
// field's inherited entries up its /Parent chain to a parent met again (Form::fieldLookup), a
// field's kids that name a parent and are not on the way to it (the FormField constructor), an
// action's /Next ones, each object once (LinkAction::parseAction).
class DepthWalk
{
public:
    DepthWalk(XRef *xref, int most)
        : m_xref(xref)
        , m_most(most)
    { }

    bool annotationTooDeep(const Object &annotation)
    {
        return annotation.isDict() && (parentsTooDeep(annotation) || actionsTooDeep(annotation));
    }

    // Its depth is that of the deepest way down (exact where the kids make no loop; past a loop
    // no way is longer than the fields there are).
    bool fieldsTooDeep(const Object &fields)
    {
        struct Level
        {
            Object field;
            Object kids;
            Ref id;
            int next = 0;
            int height = 1; // the levels from it down, so far
        };
        std::map<Ref, int> heights;
        std::set<Ref> onPath;
        bool loops = false;
        int deepest = 0;
        for (int index = 0; fields.isArray() && index < fields.arrayGetLength(); ++index) {
            const Object &reference = fields.arrayGetNF(index);
            if (!reference.isRef() || heights.count(reference.getRef()))
                continue;
            Object root = reference.fetch(m_xref);
            if (!root.isDict())
                continue;
            if (annotationTooDeep(root))
                return true;
            std::vector<Level> path;
            Object kids = root.dictLookup("Kids");
            path.push_back({ std::move(root), std::move(kids), reference.getRef() });
            onPath.insert(reference.getRef());
            while (!path.empty()) {
                Level &level = path.back();
                if (!level.kids.isArray() || level.next >= level.kids.arrayGetLength()) {
                    const int height = level.height;
                    heights[level.id] = height;
                    onPath.erase(level.id);
                    deepest = std::max(deepest, height);
                    path.pop_back();
                    if (!path.empty())
                        path.back().height = std::max(path.back().height, height + 1);
                    continue;
                }
                const Object &kidReference = level.kids.arrayGetNF(level.next++);
                if (!kidReference.isRef())
                    continue;
                const Ref id = kidReference.getRef();
                if (onPath.count(id)) {
                    loops = true;
                    continue;
                }
                if (const auto known = heights.find(id); known != heights.end()) {
                    level.height = std::max(level.height, known->second + 1);
                    continue;
                }
                Object kid = kidReference.fetch(m_xref);
                if (!kid.isDict())
                    continue;
                if (annotationTooDeep(kid))
                    return true;
                if (kid.dictLookupNF("Parent").isNull())
                    continue; // a widget alone: no level of its own
                Object kidKids = kid.dictLookup("Kids");
                onPath.insert(id);
                path.push_back({ std::move(kid), std::move(kidKids), id });
                if (path.size() > size_t(m_most))
                    return true;
            }
        }
        return (loops ? int(heights.size()) : deepest) > m_most;
    }

private:
    static constexpr Ref Direct { -1, -1 };

    // The chain of parents an inherited entry is looked up along, to its end or a parent met
    // again.
    bool parentsTooDeep(const Object &start)
    {
        std::vector<Ref> chain;
        int above = 0;
        Object node = start.copy();
        Ref id = Direct;
        while (node.isDict()) {
            if (id != Direct) {
                if (const auto known = m_parentDepths.find(id); known != m_parentDepths.end()) {
                    above = known->second;
                    break;
                }
                if (std::find(chain.begin(), chain.end(), id) != chain.end())
                    break;
            }
            chain.push_back(id);
            if (chain.size() > size_t(m_most))
                return true;
            const Object &parent = node.dictLookupNF("Parent");
            id = parent.isRef() ? parent.getRef() : Direct;
            Object next = parent.fetch(m_xref);
            node = std::move(next);
        }
        int depth = above;
        for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
            ++depth;
            if (*link != Direct)
                m_parentDepths[*link] = depth;
        }
        return depth > m_most;
    }

    // The action and those /Next to it: depth first, each object once.
    bool actionsTooDeep(const Object &annotation)
    {
        struct Pending
        {
            Object action;
            Ref id;
            int depth;
        };
        std::vector<Pending> pending;
        pending.push_back({ annotation.dictLookup("A"), Direct, 1 });
        std::set<Ref> seen;
        while (!pending.empty()) {
            Pending next = std::move(pending.back());
            pending.pop_back();
            if (!next.action.isDict() || (next.id != Direct && !seen.insert(next.id).second))
                continue;
            if (next.depth > m_most)
                return true;
            const Object &following = next.action.dictLookupNF("Next");
            const auto add = [&](const Object &item) {
                pending.push_back({ item.fetch(m_xref), item.isRef() ? item.getRef() : Direct, next.depth + 1 });
            };
            if (following.isArray()) {
                for (int index = following.arrayGetLength() - 1; index >= 0; --index)
                    add(following.arrayGetNF(index));
            } else {
                add(following);
            }
        }
        return false;
    }

    XRef *m_xref;
    int m_most;
    std::map<Ref, int> m_parentDepths; // the chain's length from each object on one
};

struct ViewerAnnotations::Document
{
    std::unique_ptr<PDFDoc> pdf;
    PlacementRecorder recorder;
    // The form's own list of fields, which poppler is not given whole, and its fields, read when a
    // page first asks.
    Object formList;
    std::optional<std::set<Ref>> formFields;
    // Groups of buttons read for a page's widgets, by their topmost button field: one read once
    // serves every page it has widgets on.
    std::map<Ref, std::unique_ptr<FormField>> buttonGroups;

    FormField *buttonFieldOf(Ref widget);
};

// The field poppler's form gives a button widget that has button fields above it: a radio button
// is on when a field above it holds its state as the value, which the widget read alone does not
// know. None for any other widget, and for one the form's list of fields does not reach.
FormField *ViewerAnnotations::Document::buttonFieldOf(Ref widget)
{
    XRef *xref = pdf->getXRef();
    // The widget and the fields above it, from the widget up.
    std::vector<std::pair<Ref, Object>> chain;
    std::set<Ref> seen;
    Ref reference = widget;
    while (reference != Ref::INVALID() && seen.insert(reference).second) {
        if (int(chain.size()) > MostFieldDepth)
            return nullptr;
        Object node = xref->fetch(reference);
        if (!node.isDict())
            break;
        const Object &parent = node.dictLookupNF("Parent");
        const Ref above = parent.isRef() ? parent.getRef() : Ref::INVALID();
        chain.emplace_back(reference, std::move(node));
        reference = above;
    }
    if (chain.size() < 2)
        return nullptr;
    // The type each one has, its own or the nearest above it; the group is the topmost of the
    // buttons above the widget that reach it through buttons, as poppler asks them for its state.
    std::vector<bool> button(chain.size());
    bool inherited = false;
    for (size_t index = chain.size(); index-- > 0;) {
        const Object type = chain[index].second.dictLookup("FT");
        if (type.isName())
            inherited = type.isName("Btn");
        button[index] = inherited;
    }
    if (!button[0] || !button[1])
        return nullptr;
    if (!formFields) {
        formFields.emplace();
        for (int index = 0; formList.isArray() && index < formList.arrayGetLength(); ++index) {
            if (const Object &field = formList.arrayGetNF(index); field.isRef())
                formFields->insert(field.getRef());
        }
    }
    const bool listed = std::any_of(
        chain.begin(), chain.end(), [this](const auto &node) { return formFields->count(node.first) > 0; });
    if (!listed)
        return nullptr;
    size_t top = 1;
    while (top + 1 < chain.size() && button[top + 1])
        ++top;
    const Ref group = chain[top].first;
    auto known = buttonGroups.find(group);
    if (known == buttonGroups.end()) {
        std::set<int> parents;
        std::unique_ptr<FormField> read(
            Form::createFieldFromDict(std::move(chain[top].second), pdf.get(), group, nullptr, &parents));
        if (read)
            read->fillChildrenSiblingsID();
        known = buttonGroups.emplace(group, std::move(read)).first;
    }
    FormWidget *found = known->second ? known->second->findWidgetByRef(widget) : nullptr;
    return found ? found->getField() : nullptr;
}

std::string viewerDecimal(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value < 0) {
        const std::string magnitude = viewerDecimal(-value);
        return magnitude == "0" ? magnitude : '-' + magnitude;
    }
    char text[512];
    const std::to_chars_result nearest = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (nearest.ec != std::errc())
        return {};
    const std::string written(text, nearest.ptr);
    if (readAsTheViewer(written) == value)
        return written;
    // More places after the point, the last four stepped by what the reader misses of the value,
    // a unit of the last place at a time.
    const size_t point = written.find('.');
    const int places = point == std::string::npos ? 0 : int(written.size() - point - 1);
    for (int more = places + 1; more <= places + 6; ++more) {
        const std::to_chars_result fixed
            = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, more);
        if (fixed.ec != std::errc() || more < 4)
            continue;
        std::string candidate(text, fixed.ptr);
        const size_t last = candidate.size() - 4;
        const double unit = std::pow(10.0, -more);
        int tried = std::stoi(candidate.substr(last));
        for (int step = 0; step < 4 && tried >= 0 && tried <= 9999; ++step) {
            candidate.replace(last, 4, std::to_string(10000 + tried).substr(1));
            const double missed = (value - readAsTheViewer(candidate)) / unit;
            if (missed == 0)
                return candidate;
            tried += int(std::clamp(std::llround(missed), -20000LL, 20000LL));
        }
        // Then the places around where that led.
        for (int near = 1; near <= 40; ++near) {
            for (const int other : { tried + near, tried - near }) {
                if (other < 0 || other > 9999)
                    continue;
                candidate.replace(last, 4, std::to_string(10000 + other).substr(1));
                if (readAsTheViewer(candidate) == value)
                    return candidate;
            }
        }
    }
    return written;
}

ViewerAnnotations::ViewerAnnotations() = default;
ViewerAnnotations::~ViewerAnnotations() = default;

void ViewerAnnotations::prepare()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        setErrorCallback(quiet);
        if (!globalParams)
            globalParams = std::make_unique<GlobalParams>();
    });
}

bool ViewerAnnotations::open(const QByteArray &pdf)
{
    prepare();
    m_document.reset();
    auto document = std::make_unique<Document>();
    // Poppler reads the bytes where they are, and ends the stream with the document.
    document->pdf = std::make_unique<PDFDoc>(new MemStream(pdf.constData(), 0, pdf.size(), Object(objNull)));
    if (!document->pdf->isOk() || !document->pdf->getCatalog() || !document->pdf->getCatalog()->isOk())
        return false;
    // Each page's fields are read with that page, each standing alone (as poppler reads a widget
    // the form does not list), rather than every field of the form before the first page: a form
    // of 25,000 fields took poppler a second before its first page could be drawn.
    Object *form = document->pdf->getCatalog()->getAcroForm();
    if (form->isDict()) {
        document->formList = form->dictLookup("Fields");
        form->dictSet("Fields", Object(new Array(document->pdf->getXRef())));
    }
    m_document = std::move(document);
    return true;
}

void ViewerAnnotations::setLayerShown(int number, int generation, bool shown)
{
    OCGs *layers = m_document ? m_document->pdf->getCatalog()->getOptContentConfig() : nullptr;
    if (OptionalContentGroup *layer = layers ? layers->findOcgByRef(Ref { number, generation }) : nullptr)
        layer->setState(shown ? OptionalContentGroup::On : OptionalContentGroup::Off);
}

int ViewerAnnotations::pageCount()
{
    return m_document ? m_document->pdf->getNumPages() : 0;
}

bool ViewerAnnotations::withinDepths(int number, int generation, int most)
{
    if (!m_document)
        return false;
    PDFDoc &pdf = *m_document->pdf;
    Catalog *catalog = pdf.getCatalog();
    const int index = catalog->findPage(Ref { number, generation });
    Page *page = index > 0 ? catalog->getPage(index) : nullptr;
    if (!page || !page->isOk())
        return true; // none the viewer reads
    XRef *xref = pdf.getXRef();
    DepthWalk walk(xref, most);
    const Object annotations = page->getAnnotsObject();
    for (int item = 0; annotations.isArray() && item < annotations.arrayGetLength(); ++item) {
        if (walk.annotationTooDeep(annotations.arrayGet(item)))
            return false;
    }
    // The fields poppler may read with the page's widgets (a group of buttons, down its kids):
    // the trees under the topmost field of each, their chains now known to be within the bound.
    Object roots(new Array(xref));
    std::set<Ref> listed;
    for (int item = 0; annotations.isArray() && item < annotations.arrayGetLength(); ++item) {
        Object reference = annotations.arrayGetNF(item).copy();
        std::set<Ref> seen;
        while (reference.isRef() && seen.insert(reference.getRef()).second) {
            const Object node = reference.fetch(xref);
            const Object &parent = node.isDict() ? node.dictLookupNF("Parent") : reference;
            if (!node.isDict() || !parent.isRef())
                break;
            reference = parent.copy();
        }
        if (seen.size() > 1 && listed.insert(reference.getRef()).second)
            roots.arrayAdd(reference.copy());
    }
    return !walk.fieldsTooDeep(roots);
}

std::optional<std::vector<DrawnAnnotation>> ViewerAnnotations::annotations(int number, int generation)
{
    if (!m_document)
        return std::nullopt;
    PDFDoc &pdf = *m_document->pdf;
    Catalog *catalog = pdf.getCatalog();
    const int index = catalog->findPage(Ref { number, generation });
    Page *page = index > 0 ? catalog->getPage(index) : nullptr;
    if (!page || !page->isOk())
        return std::nullopt;
    Annots *annotations = page->getAnnots();
    std::vector<DrawnAnnotation> drawn;
    if (!annotations || annotations->getAnnots().empty())
        return drawn;
    PlacementRecorder &recorder = m_document->recorder;
    const std::unique_ptr<Gfx> gfx(
        page->createGfx(&recorder, 72, 72, 0, true, false, -1, -1, -1, -1, false, stopDrawing, nullptr));
    // The field poppler read each widget of the page with, alone.
    std::map<Ref, FormField *> ownFields;
    const std::unique_ptr<FormPageWidgets> widgets = page->getFormWidgets();
    for (int item = 0; widgets && item < widgets->getNumWidgets(); ++item) {
        if (FormWidget *widget = widgets->getWidget(item))
            ownFields.emplace(widget->getRef(), widget->getField());
    }
    for (Annot *annotation : annotations->getAnnots()) {
        if (!AnnotationInside::shownOnScreen(*annotation))
            continue;
        if (annotation->getType() == Annot::typeWidget && annotation->getHasRef()) {
            auto &widget = static_cast<AnnotWidget &>(*annotation);
            FormField *field = m_document->buttonFieldOf(annotation->getRef());
            if (field)
                widget.setField(field);
            else if (const auto own = ownFields.find(annotation->getRef()); own != ownFields.end())
                field = own->second;
            // Poppler makes an appearance only for a widget it has a field for.
            if (field) {
                tickAsTheValueSays(widget);
                selectAsTheValueSays(*field);
            }
        }
        recorder.startAnnotation();
        annotation->draw(gfx.get(), false);
        DrawnAnnotation one;
        const Object &appearance = (*annotation).*AnnotationInside::appearanceMember();
        const std::optional<Placement> placed = recorder.placed();
        bool shown = false;
        if (placed && finite(*placed) && (appearance.isRef() || appearance.isStream())) {
            one.placement = *placed;
            const bool own = appearance.isRef() && !madeByViewer(pdf.getXRef(), appearance.getRef());
            const Object read = own ? appearance.fetch(pdf.getXRef()) : appearance.copy();
            if (own && !holdsIntegerPastInt64(read)) {
                one.number = appearance.getRefNum();
                one.generation = appearance.getRefGen();
                shown = true;
            } else {
                auto made = std::make_shared<MadeObject>();
                shown = copyMade(read, pdf.getXRef(), 0, *made) && made->kind == MadeObject::Kind::stream;
                one.made = std::move(made);
            }
        }
        if (annotation->getType() == Annot::typeLink)
            one.border = linkBorder(*annotation);
        if (!shown)
            one.made.reset();
        if (shown || one.border)
            drawn.push_back(std::move(one));
    }
    return drawn;
}

} // namespace NimbraPro::PdfRewrite
