#include "PageAsSent.h"

#include "DocumentMeasure.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>

namespace NimbraPro::PdfRewrite {

namespace {

using Keys = std::map<std::string, Role>;

const Keys &packingKeys()
{
    static const Keys keys { { "/Filter", Role::plain }, { "/DecodeParms", Role::filterParameters } };
    return keys;
}

Keys withPacking(Keys keys)
{
    keys.insert(packingKeys().begin(), packingKeys().end());
    return keys;
}

Keys plainKeys(std::initializer_list<const char *> names, Keys others = {})
{
    for (const char *name : names)
        others.emplace(name, Role::plain);
    return others;
}

// The keys a renderer reads of each kind of object (poppler's Gfx, GfxFont, GfxState, Function,
// Stream and OptionalContent, as the PDF reference lists them), with the role of each value.
// Whatever else an object holds stays behind.
const Keys *keysOf(Role role)
{
    using R = Role;
    static const Keys resources { { "/Font", R::fonts }, { "/XObject", R::xobjects },
        { "/ExtGState", R::graphicsStates }, { "/ColorSpace", R::colourSpaces }, { "/Pattern", R::patterns },
        { "/Shading", R::shadings }, { "/Properties", R::properties }, { "/ProcSet", R::plain } };
    static const Keys appearance
        = withPacking(plainKeys({ "/Type", "/Subtype", "/FormType", "/BBox" }, { { "/Resources", R::resources } }));
    static const Keys form = plainKeys({ "/Matrix" }, [] {
        Keys keys = appearance;
        keys.emplace("/Group", R::group);
        keys.emplace("/OC", R::optionalContent);
        return keys;
    }());
    static const Keys image
        = withPacking(plainKeys({ "/Type", "/Subtype", "/Width", "/Height", "/BitsPerComponent", "/Intent",
                                    "/ImageMask", "/Decode", "/Interpolate", "/SMaskInData", "/Matte" },
            { { "/ColorSpace", R::colourSpace }, { "/Mask", R::imageMask }, { "/SMask", R::image },
                { "/OC", R::optionalContent } }));
    static const Keys font = plainKeys({ "/Type", "/Subtype", "/BaseFont", "/FirstChar", "/LastChar", "/Widths",
                                           "/FontBBox", "/FontMatrix", "/DW", "/W", "/DW2", "/W2" },
        { { "/FontDescriptor", R::fontDescriptor }, { "/Encoding", R::encoding }, { "/ToUnicode", R::cmap },
            { "/CharProcs", R::glyphs }, { "/Resources", R::resources }, { "/DescendantFonts", R::font },
            { "/CIDSystemInfo", R::cidSystemInfo }, { "/CIDToGIDMap", R::data } });
    static const Keys fontDescriptor
        = plainKeys({ "/Type", "/FontName", "/FontFamily", "/FontStretch", "/FontWeight", "/Flags", "/FontBBox",
                        "/ItalicAngle", "/Ascent", "/Descent", "/Leading", "/CapHeight", "/XHeight", "/StemV", "/StemH",
                        "/AvgWidth", "/MaxWidth", "/MissingWidth", "/CharSet" },
            { { "/FontFile", R::fontFile }, { "/FontFile2", R::fontFile }, { "/FontFile3", R::fontFile } });
    static const Keys fontFile = withPacking(plainKeys({ "/Length1", "/Length2", "/Length3", "/Subtype" }));
    static const Keys encodingDictionary = plainKeys({ "/Type", "/BaseEncoding", "/Differences" });
    static const Keys cmap = withPacking(plainKeys(
        { "/Type", "/CMapName", "/WMode" }, { { "/CIDSystemInfo", R::cidSystemInfo }, { "/UseCMap", R::cmap } }));
    static const Keys cidSystemInfo = plainKeys({ "/Registry", "/Ordering", "/Supplement" });
    static const Keys data = packingKeys();
    static const Keys filterParameters
        = plainKeys({ "/Type", "/Name", "/Predictor", "/Colors", "/BitsPerComponent", "/Columns", "/EarlyChange", "/K",
                        "/EndOfLine", "/EncodedByteAlign", "/Rows", "/EndOfBlock", "/BlackIs1",
                        "/DamagedRowsBeforeError", "/ColorTransform" },
            { { "/JBIG2Globals", R::data } });
    static const Keys graphicsState = plainKeys({ "/Type", "/LW", "/LC", "/LJ", "/ML", "/D", "/RI", "/OP", "/op",
                                                    "/OPM", "/FL", "/SM", "/SA", "/BM", "/CA", "/ca", "/AIS", "/TK" },
        { { "/Font", R::graphicsStateFont }, { "/TR", R::functions }, { "/TR2", R::functions },
            { "/SMask", R::softMask } });
    static const Keys softMask = plainKeys({ "/Type", "/S", "/BC" }, { { "/G", R::form }, { "/TR", R::functions } });
    static const Keys group = plainKeys({ "/Type", "/S", "/I", "/K" }, { { "/CS", R::colourSpace } });
    static const Keys iccProfile = withPacking(plainKeys({ "/N", "/Range" }, { { "/Alternate", R::colourSpace } }));
    static const Keys calibration = plainKeys({ "/WhitePoint", "/BlackPoint", "/Gamma", "/Matrix", "/Range" });
    static const Keys deviceNAttributes
        = plainKeys({ "/Subtype" }, { { "/Colorants", R::colourants }, { "/Process", R::process } });
    static const Keys process = plainKeys({ "/Components" }, { { "/ColorSpace", R::colourSpace } });
    static const Keys pattern = withPacking(
        plainKeys({ "/Type", "/PatternType", "/PaintType", "/TilingType", "/BBox", "/XStep", "/YStep", "/Matrix" },
            { { "/Resources", R::resources }, { "/Shading", R::shading }, { "/ExtGState", R::graphicsState } }));
    static const Keys shading = withPacking(
        plainKeys({ "/ShadingType", "/Background", "/BBox", "/AntiAlias", "/Coords", "/Domain", "/Matrix", "/Extend",
                      "/BitsPerCoordinate", "/BitsPerComponent", "/BitsPerFlag", "/Decode", "/VerticesPerRow" },
            { { "/ColorSpace", R::colourSpace }, { "/Function", R::functions } }));
    static const Keys function
        = withPacking(plainKeys({ "/FunctionType", "/Domain", "/Range", "/Size", "/BitsPerSample", "/Order", "/Encode",
                                    "/Decode", "/C0", "/C1", "/N", "/Bounds" },
            { { "/Functions", R::functions } }));
    static const Keys layer = plainKeys({ "/Type", "/Name", "/Intent" });
    static const Keys membership
        = plainKeys({ "/Type", "/P" }, { { "/OCGs", R::optionalContent }, { "/VE", R::visibility } });
    switch (role) {
    case R::resources:
        return &resources;
    case R::form:
        return &form;
    case R::appearance:
        return &appearance;
    case R::image:
        return &image;
    case R::font:
        return &font;
    case R::fontDescriptor:
        return &fontDescriptor;
    case R::fontFile:
        return &fontFile;
    case R::encodingDictionary:
        return &encodingDictionary;
    case R::cmap:
        return &cmap;
    case R::cidSystemInfo:
        return &cidSystemInfo;
    case R::glyph:
    case R::data:
        return &data;
    case R::filterParameters:
        return &filterParameters;
    case R::graphicsState:
        return &graphicsState;
    case R::softMask:
        return &softMask;
    case R::group:
        return &group;
    case R::iccProfile:
        return &iccProfile;
    case R::calibration:
        return &calibration;
    case R::deviceNAttributes:
        return &deviceNAttributes;
    case R::process:
        return &process;
    case R::pattern:
        return &pattern;
    case R::shading:
        return &shading;
    case R::function:
        return &function;
    case R::layer:
        return &layer;
    case R::membership:
        return &membership;
    default:
        return nullptr;
    }
}

// Each value of these maps, by a name the drawing uses, has the role of its map.
std::optional<Role> mapped(Role role)
{
    switch (role) {
    case Role::fonts:
        return Role::font;
    case Role::xobjects:
        return Role::xobject;
    case Role::graphicsStates:
        return Role::graphicsState;
    case Role::colourSpaces:
    case Role::colourants:
        return Role::colourSpace;
    case Role::patterns:
        return Role::pattern;
    case Role::shadings:
        return Role::shading;
    case Role::properties:
        return Role::propertyList;
    case Role::glyphs:
        return Role::glyph;
    default:
        return std::nullopt;
    }
}

bool hasType(QPDFObjectHandle dictionary, const char *key, std::initializer_list<const char *> names)
{
    QPDFObjectHandle value = dictionary.getKey(key);
    return value.isName()
        && std::any_of(names.begin(), names.end(), [&](const char *name) { return value.getName() == name; });
}

// The role `object` has as what `role` names: a form or a picture by its subtype, a layer or a
// membership by its type, and so on; dropped for what is neither.
Role resolved(QPDFObjectHandle object, Role role)
{
    const bool stream = object.isStream();
    const bool dictionary = object.isDictionary();
    QPDFObjectHandle keys = stream ? object.getDict() : object;
    switch (role) {
    case Role::xobject:
        if (!stream)
            return Role::dropped;
        if (hasType(keys, "/Subtype", { "/Form" }))
            return Role::form;
        return hasType(keys, "/Subtype", { "/Image" }) ? Role::image : Role::dropped;
    case Role::imageMask:
        return stream ? Role::image : Role::plain;
    case Role::encoding:
        return stream ? Role::cmap : dictionary ? Role::encodingDictionary : Role::plain;
    case Role::functions:
        if (object.isArray())
            return Role::functions;
        return stream || dictionary ? resolved(object, Role::function) : Role::plain;
    case Role::optionalContent:
        if (object.isArray())
            return Role::optionalContent;
        if (!dictionary)
            return Role::dropped;
        if (hasType(keys, "/Type", { "/OCG" }))
            return Role::layer;
        return hasType(keys, "/Type", { "/OCMD" }) ? Role::membership : Role::dropped;
    case Role::visibility:
        return dictionary ? resolved(object, Role::optionalContent) : Role::visibility;
    case Role::propertyList:
        // Drawing reads a property list only as a membership of layers.
        return dictionary && hasType(keys, "/Type", { "/OCG", "/OCMD" }) ? resolved(object, Role::optionalContent)
                                                                         : Role::dropped;
    // What is no font, pattern, shading or function by what its kind must say of it.
    case Role::font:
        if ((dictionary || stream)
            && !hasType(keys, "/Subtype",
                { "/Type1", "/MMType1", "/TrueType", "/Type3", "/Type0", "/CIDFontType0", "/CIDFontType2" }))
            return Role::dropped;
        break;
    case Role::pattern:
    case Role::shading:
    case Role::function:
        if ((dictionary || stream)
            && !keys.getKey(role == Role::pattern   ? "/PatternType"
                            : role == Role::shading ? "/ShadingType"
                                                    : "/FunctionType")
                    .isInteger())
            return Role::dropped;
        break;
    default:
        break;
    }
    const bool streamRole = role == Role::form || role == Role::appearance || role == Role::image
        || role == Role::fontFile || role == Role::cmap || role == Role::glyph || role == Role::data
        || role == Role::iccProfile;
    // Names (a CMap's, an identity map's) and numbers pass where an object could be.
    if (!stream && !dictionary && !object.isArray())
        return Role::plain;
    if (stream && !streamRole && role != Role::pattern && role != Role::shading && role != Role::function)
        return Role::dropped;
    if (dictionary && streamRole)
        return Role::dropped;
    if (object.isArray()) {
        const bool arrays = role == Role::plain || role == Role::colourSpace || role == Role::functions
            || role == Role::font || role == Role::filterParameters || role == Role::visibility
            || role == Role::graphicsStateFont;
        return arrays ? role : Role::dropped;
    }
    return keysOf(role) || mapped(role) ? role : Role::dropped;
}

// The role of an array's item `index`.
Role itemRole(QPDFObjectHandle array, Role role, int index)
{
    switch (role) {
    case Role::colourSpace: {
        QPDFObjectHandle family = array.getArrayItem(0);
        const std::string name = family.isName() ? family.getName() : std::string();
        if (index == 0)
            return Role::plain;
        if (name == "/ICCBased")
            return index == 1 ? Role::iccProfile : Role::dropped;
        if (name == "/Indexed" || name == "/I")
            return index == 1 ? Role::colourSpace : index == 3 ? Role::data : Role::plain;
        if (name == "/Separation" || name == "/DeviceN")
            return index == 2 ? Role::colourSpace
                : index == 3  ? Role::functions
                : index == 4  ? Role::deviceNAttributes
                              : Role::plain;
        if (name == "/Pattern")
            return Role::colourSpace;
        if (name == "/CalRGB" || name == "/CalGray" || name == "/Lab")
            return Role::calibration;
        return Role::plain;
    }
    case Role::visibility:
        return index == 0 ? Role::plain : Role::visibility;
    case Role::graphicsStateFont:
        return index == 0 ? Role::font : Role::plain;
    default:
        return role;
    }
}

// A number plain digits and a point at most, as every reader reads it: no more than 38 digits
// past the leading zeros (a reader's float holds no more than 38), within 32 bits without a
// point, a sign at most.
bool readableNumber(const std::string &text)
{
    size_t at = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    while (at < text.size() && text[at] == '0')
        ++at;
    int digits = 0;
    int points = 0;
    for (; at < text.size(); ++at) {
        if (text[at] == '.')
            ++points;
        else if (text[at] >= '0' && text[at] <= '9')
            ++digits;
        else
            return false;
    }
    const bool anyDigit = text.find_first_of("0123456789") != std::string::npos;
    // An integer past 32 bits is past what readers hold as one.
    return anyDigit && points <= 1 && digits <= 38
        && (points > 0 || std::abs(std::strtod(text.c_str(), nullptr)) < 2147483647);
}

// A stream's data as it is stored (decrypted, still compressed), read as the new document is
// written.
class StoredData final : public QPDFObjectHandle::StreamDataProvider
{
public:
    explicit StoredData(QPDFObjectHandle stream)
        : m_stream(stream)
    { }
    void provideStreamData(QPDFObjGen const &, Pipeline *pipeline) override
    {
        bool filtered = false;
        if (!m_stream.pipeStreamData(pipeline, &filtered, 0, qpdf_dl_none, true, false))
            throw std::runtime_error("stream data not read");
    }

private:
    QPDFObjectHandle m_stream;
};

// `copy`'s data is `stream`'s as it is stored. Compressed, it is written as it is, never unpacked
// and packed again: a stream no reader can unpack (a damaged picture) is sent as the viewer finds
// it, drawing nothing.
void storeAsItIs(QPDFObjectHandle copy, QPDFObjectHandle stream)
{
    copy.replaceStreamData(
        std::make_shared<StoredData>(stream), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    copy.setFilterOnWrite(stream.getDict().getKey("/Filter").isNull());
}

// A page's content streams joined, as qpdf joins them, when the new document is written.
class JoinedContents final : public QPDFObjectHandle::StreamDataProvider
{
public:
    explicit JoinedContents(QPDFObjectHandle page)
        : m_page(page)
    { }
    void provideStreamData(QPDFObjGen const &, Pipeline *pipeline) override { m_page.pipePageContents(pipeline); }

private:
    QPDFObjectHandle m_page;
};

// A number as a content stream writes it: plain digits, no exponent, as many as read back as the
// same number, so the page draws where the viewer placed it to the pixel. Past what a reader's
// float holds (some 3.4e38), no reader draws it alike: the document is refused.
std::string number(double value)
{
    // What no viewer could place, and what is nothing at the scale of a page.
    if (!std::isfinite(value) || std::abs(value) < 1e-12)
        return "0";
    if (!(std::abs(value) < 1e38))
        throw std::runtime_error("a number past any reader's");
    // Digits the viewer reads back as the very number placed.
    const std::string digits = viewerDecimal(value);
    if (digits.empty())
        throw std::runtime_error("a number not written");
    // Past what a reader's integer holds, a number is read as a real only with its point.
    return std::abs(value) < 2147483647 || digits.find('.') != std::string::npos ? digits : digits + '.';
}

// The operators of drawing (the PDF reference's list), but for an inline picture's.
bool drawingOperator(const std::string &word)
{
    static const std::set<std::string> operators { "b", "B", "b*", "B*", "BDC", "BMC", "BT", "BX", "c", "cm", "CS",
        "cs", "d", "d0", "d1", "Do", "DP", "EMC", "ET", "EX", "f", "F", "f*", "G", "g", "gs", "h", "i", "j", "J", "K",
        "k", "l", "m", "M", "MP", "n", "q", "Q", "re", "RG", "rg", "ri", "s", "S", "SC", "sc", "SCN", "scn", "sh", "T*",
        "Tc", "Td", "TD", "Tf", "Tj", "TJ", "TL", "Tm", "Tr", "Ts", "Tw", "Tz", "v", "w", "W", "W*", "y", "'", "\"" };
    return operators.count(word) > 0;
}

std::string matrix(const Placement &placement)
{
    std::string written;
    for (const double value : placement)
        written += number(value) + ' ';
    return written + "cm";
}

QPDFObjectHandle rectangle(double llx, double lly, double urx, double ury)
{
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    for (const double value : { llx, lly, urx, ury })
        box.appendItem(QPDFObjectHandle::newReal(number(value)));
    return box;
}

// The rectangle of `box`, corners ordered; the viewers' US Letter when it is none.
QPDFObjectHandle::Rectangle ordered(QPDFObjectHandle box)
{
    return orderedBox(box).value_or(QPDFObjectHandle::Rectangle(0, 0, 612, 792));
}

// The page's transparency group as the new page's: what says how the page composes, nothing else.
QPDFObjectHandle pageGroup(CleanCopy &copy, QPDFPageObjectHelper &page)
{
    QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
    if (!group.isDictionary() || !group.getKey("/S").isNameAndEquals("/Transparency"))
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle clean = QPDFObjectHandle::parse("<< /Type /Group /S /Transparency >>");
    QPDFObjectHandle space = group.getKey("/CS");
    if (space.isArray() || (space.isName() && space.isIndirect()))
        clean.replaceKey("/CS", copy(space, Role::colourSpace));
    else if (space.isName())
        clean.replaceKey("/CS", QPDFObjectHandle::newName(space.getName()));
    for (const char *key : { "/I", "/K" }) {
        if (group.getKey(key).isBool())
            clean.replaceKey(key, QPDFObjectHandle::newBool(group.getKey(key).getBoolValue()));
    }
    return clean;
}

// The page's own drawing as a form XObject of the target: its content stream as it is stored
// (several are joined into one new stream), with `resources`. Its box reaches well past the page,
// so that clipping to it leaves no edge of its own on what the page shows.
QPDFObjectHandle pageAsForm(
    CleanCopy &copy, QPDFPageObjectHelper &page, const QPDFObjectHandle::Rectangle &media, QPDFObjectHandle resources)
{
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() == 1)
        contents = contents.getArrayItem(0);
    QPDFObjectHandle form = copy.target().newStream();
    if (contents.isStream()) {
        storeAsItIs(form, contents);
        for (const auto &[key, role] : packingKeys()) {
            if (QPDFObjectHandle value = copy(contents.getDict().getKey(key), role); !value.isNull())
                form.getDict().replaceKey(key, value);
        }
    } else {
        form.replaceStreamData(std::make_shared<JoinedContents>(page.getObjectHandle()), QPDFObjectHandle::newNull(),
            QPDFObjectHandle::newNull());
    }
    QPDFObjectHandle dictionary = form.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    const double margin = std::max(media.urx - media.llx, media.ury - media.lly);
    dictionary.replaceKey(
        "/BBox", rectangle(media.llx - margin, media.lly - margin, media.urx + margin, media.ury + margin));
    dictionary.replaceKey("/Resources", resources);
    return form;
}

// A link's border, stroked as the viewer strokes it.
std::string strokedBorder(const DrawnAnnotation::Border &border)
{
    const auto &[x1, y1, x2, y2] = border.rectangle;
    std::string drawing = "q " + matrix(border.placement) + ' ' + number(border.width) + " w ";
    drawing += number(border.rgb[0]) + ' ' + number(border.rgb[1]) + ' ' + number(border.rgb[2]) + " RG ";
    if (!border.dash.empty()) {
        drawing += '[';
        for (const double length : border.dash)
            drawing += number(length) + ' ';
        drawing += "] 0 d ";
    }
    drawing += number(x1) + ' ' + number(y1) + " m " + number(x2) + ' ' + number(y1) + " l ";
    if (!border.underlined)
        drawing += number(x2) + ' ' + number(y2) + " l " + number(x1) + ' ' + number(y2) + " l h ";
    return drawing + "S Q\n";
}

} // namespace

std::string readableDrawing(const std::string &drawing)
{
    auto input = std::make_shared<BufferInputSource>("drawing", drawing);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    std::string written;
    written.reserve(drawing.size());
    for (;;) {
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "drawing", true);
        std::string text;
        switch (token.getType()) {
        case QPDFTokenizer::tt_eof:
            return written;
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
            text = token.getValue();
            if (!readableNumber(text)) {
                const double value = std::strtod(text.c_str(), nullptr);
                if (!std::isfinite(value))
                    throw std::runtime_error("a number past any reader's");
                text = number(value);
            }
            break;
        case QPDFTokenizer::tt_string:
            text = QPDFObjectHandle::newString(token.getValue()).unparse();
            break;
        case QPDFTokenizer::tt_name:
            text = QPDFObjectHandle::newName(token.getValue()).unparse();
            break;
        case QPDFTokenizer::tt_word:
            if (!drawingOperator(token.getValue()))
                throw std::runtime_error("a word in a drawing that is no operator");
            text = token.getValue() + '\n';
            break;
        case QPDFTokenizer::tt_array_open:
        case QPDFTokenizer::tt_array_close:
        case QPDFTokenizer::tt_dict_open:
        case QPDFTokenizer::tt_dict_close:
        case QPDFTokenizer::tt_bool:
        case QPDFTokenizer::tt_null:
            text = token.getValue();
            break;
        default: // what is left open or unreadable, braces, an inline picture
            throw std::runtime_error("a drawing no reader reads alike");
        }
        written += text;
        if (written.back() != '\n')
            written += ' ';
    }
}

CleanCopy::CleanCopy(QPDF &target, QPDF &source)
    : m_target(target)
    , m_source(source)
{
    m_made.emptyPDF();
}

void CleanCopy::copiedAs(QPDFObjectHandle object, QPDFObjectHandle copy)
{
    m_copies[{ object.getOwningQPDF(), object.getObjGen(), Role::layer }] = copy;
}

// An empty copy of a container, filled by fill(); a copy of anything else; null for what `role`
// leaves out.
QPDFObjectHandle CleanCopy::shell(QPDFObjectHandle object, Role role)
{
    role = resolved(object, role);
    if (role == Role::dropped)
        return QPDFObjectHandle::newNull();
    if (!object.isStream() && !object.isDictionary() && !object.isArray()) {
        // Numbers, names, strings and the like come direct, as copies the target owns; a number
        // not every reader reads alike is written as one that is.
        if (object.isReal() && !readableNumber(object.getRealValue()))
            return QPDFObjectHandle::newReal(number(object.getNumericValue()));
        return object.shallowCopy();
    }
    const bool indirect = object.isIndirect();
    const auto key = std::make_tuple(static_cast<const QPDF *>(object.getOwningQPDF()), object.getObjGen(), role);
    if (indirect) {
        if (const auto known = m_copies.find(key); known != m_copies.end())
            return known->second;
    }
    QPDFObjectHandle copy;
    if (object.isStream()) {
        copy = m_target.newStream();
        const bool drawing
            = role == Role::form || role == Role::appearance || role == Role::glyph || role == Role::pattern;
        if (drawing && object.getOwningQPDF() == &m_made) {
            // A drawing the viewer made: what its numbers and strings are to every reader.
            const std::shared_ptr<Buffer> data = object.getRawStreamData();
            copy.replaceStreamData(
                readableDrawing(std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize())),
                QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        } else {
            storeAsItIs(copy, object);
        }
    } else if (object.isDictionary()) {
        copy = QPDFObjectHandle::newDictionary();
    } else {
        copy = QPDFObjectHandle::newArray();
    }
    if (indirect && !copy.isStream())
        copy = m_target.makeIndirectObject(copy);
    if (indirect)
        m_copies.emplace(key, copy);
    m_pending.emplace_back(object, copy, role);
    return copy;
}

void CleanCopy::fill()
{
    while (!m_pending.empty()) {
        auto [object, copy, role] = m_pending.back();
        m_pending.pop_back();
        if (object.isArray()) {
            for (int index = 0; index < object.getArrayNItems(); ++index)
                copy.appendItem(shell(object.getArrayItem(index), itemRole(object, role, index)));
            continue;
        }
        QPDFObjectHandle from = object.isStream() ? object.getDict() : object;
        QPDFObjectHandle into = copy.isStream() ? copy.getDict() : copy;
        const Keys *keys = keysOf(role);
        const std::optional<Role> values = mapped(role);
        for (const std::string &key : from.getKeys()) {
            Role valueRole = Role::dropped;
            if (values) {
                valueRole = *values;
            } else if (const auto kept = keys->find(key); kept != keys->end()) {
                valueRole = kept->second;
            }
            if (valueRole == Role::dropped)
                continue;
            QPDFObjectHandle value = shell(from.getKey(key), valueRole);
            if (!value.isNull())
                into.replaceKey(key, value);
        }
    }
}

QPDFObjectHandle CleanCopy::operator()(QPDFObjectHandle object, Role role)
{
    QPDFObjectHandle copy = shell(object, role);
    fill();
    return copy;
}

QPDFObjectHandle CleanCopy::appearance(QPDFObjectHandle stream)
{
    // The viewer places an appearance by its matrix, ignores its layer (the annotation's counts)
    // and draws it into the page, not as a group of its own: a highlight's Multiply blends with
    // the page's words.
    QPDFObjectHandle form = (*this)(stream, Role::appearance);
    if (form.isStream()) {
        form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    }
    return form;
}

// What the viewer made as objects of their own; what it names of the source, the source's.
QPDFObjectHandle CleanCopy::held(const MadeObject &object)
{
    using Kind = MadeObject::Kind;
    switch (object.kind) {
    case Kind::null:
        return QPDFObjectHandle::newNull();
    case Kind::boolean:
        return QPDFObjectHandle::newBool(object.boolean);
    case Kind::integer:
        return QPDFObjectHandle::newInteger(object.integer);
    case Kind::real:
        return QPDFObjectHandle::newReal(number(object.real));
    case Kind::string:
        return QPDFObjectHandle::newString(object.text);
    case Kind::name:
        return QPDFObjectHandle::newName('/' + object.text);
    case Kind::array: {
        QPDFObjectHandle array = QPDFObjectHandle::newArray();
        for (const MadeObject &item : object.items)
            array.appendItem(held(item));
        return array;
    }
    case Kind::reference:
        return m_source.getObjectByID(object.number, object.generation);
    case Kind::dictionary:
    case Kind::stream:
        break;
    }
    QPDFObjectHandle result = object.kind == Kind::stream
        ? m_made.newStream(std::string(object.data.constData(), size_t(object.data.size())))
        : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle dictionary = result.isStream() ? result.getDict() : result;
    for (const auto &[key, value] : object.entries)
        dictionary.replaceKey('/' + key, held(value));
    return result;
}

QPDFObjectHandle CleanCopy::made(const MadeObject &object)
{
    return appearance(held(object));
}

std::map<QPDFObjGen, bool> viewedLayers(QPDF &source)
{
    std::map<QPDFObjGen, bool> viewed;
    QPDFObjectHandle applications = source.getRoot().getKey("/OCProperties").getKey("/D").getKey("/AS");
    for (int index = 0; applications.isArray() && index < applications.getArrayNItems(); ++index) {
        QPDFObjectHandle application = applications.getArrayItem(index);
        QPDFObjectHandle categories = application.getKey("/Category");
        bool forViewing = false;
        for (int category = 0; categories.isArray() && category < categories.getArrayNItems(); ++category)
            forViewing = forViewing || categories.getArrayItem(category).isNameAndEquals("/View");
        if (!application.getKey("/Event").isNameAndEquals("/View") || !forViewing)
            continue;
        QPDFObjectHandle groups = application.getKey("/OCGs");
        for (int group = 0; groups.isArray() && group < groups.getArrayNItems(); ++group) {
            QPDFObjectHandle layer = groups.getArrayItem(group);
            QPDFObjectHandle state = layer.getKey("/Usage").getKey("/View").getKey("/ViewState");
            if (layer.isIndirect() && (state.isNameAndEquals("/ON") || state.isNameAndEquals("/OFF")))
                viewed[layer.getObjGen()] = state.isNameAndEquals("/ON");
        }
    }
    return viewed;
}

void carryOptionalContent(CleanCopy &copy)
{
    QPDFObjectHandle properties = copy.source().getRoot().getKey("/OCProperties");
    if (!properties.isDictionary() || !properties.getKey("/OCGs").isArray())
        return;
    QPDF &target = copy.target();
    QPDFObjectHandle sourceGroups = properties.getKey("/OCGs");
    std::map<QPDFObjGen, QPDFObjectHandle> carried;
    QPDFObjectHandle groups = QPDFObjectHandle::newArray();
    for (int index = 0; index < sourceGroups.getArrayNItems(); ++index) {
        QPDFObjectHandle group = sourceGroups.getArrayItem(index);
        if (!group.isIndirect() || !group.isDictionary() || !group.getKey("/Type").isNameAndEquals("/OCG")
            || carried.count(group.getObjGen()))
            continue;
        // A new layer of its name and intent: whatever else hangs on it stays behind.
        QPDFObjectHandle clean = QPDFObjectHandle::parse("<< /Type /OCG >>");
        QPDFObjectHandle name = group.getKey("/Name");
        clean.replaceKey("/Name", QPDFObjectHandle::newString(name.isString() ? name.getStringValue() : ""));
        if (QPDFObjectHandle intent = group.getKey("/Intent"); intent.isName())
            clean.replaceKey("/Intent", QPDFObjectHandle::newName(intent.getName()));
        clean = target.makeIndirectObject(clean);
        copy.copiedAs(group, clean);
        carried.emplace(group.getObjGen(), clean);
        groups.appendItem(clean);
    }
    QPDFObjectHandle configuration = properties.getKey("/D");
    QPDFObjectHandle shown = QPDFObjectHandle::newDictionary();
    if (configuration.isDictionary()) {
        QPDFObjectHandle base = configuration.getKey("/BaseState");
        if (base.isNameAndEquals("/ON") || base.isNameAndEquals("/OFF") || base.isNameAndEquals("/Unchanged"))
            shown.replaceKey("/BaseState", QPDFObjectHandle::newName(base.getName()));
        const std::map<QPDFObjGen, bool> viewed = viewedLayers(copy.source());
        for (const char *key : { "/ON", "/OFF" }) {
            const bool on = std::string(key) == "/ON";
            QPDFObjectHandle listed = configuration.getKey(key);
            QPDFObjectHandle kept = QPDFObjectHandle::newArray();
            for (int index = 0; listed.isArray() && index < listed.getArrayNItems(); ++index) {
                QPDFObjectHandle group = listed.getArrayItem(index);
                if (!group.isIndirect() || viewed.count(group.getObjGen()))
                    continue;
                if (const auto known = carried.find(group.getObjGen()); known != carried.end())
                    kept.appendItem(known->second);
            }
            for (const auto &[group, state] : viewed) {
                if (const auto known = carried.find(group); known != carried.end() && state == on)
                    kept.appendItem(known->second);
            }
            if (listed.isArray() || kept.getArrayNItems() > 0)
                shown.replaceKey(key, kept);
        }
    }
    QPDFObjectHandle layers = QPDFObjectHandle::newDictionary();
    layers.replaceKey("/OCGs", groups);
    layers.replaceKey("/D", shown);
    target.getRoot().replaceKey("/OCProperties", layers);
}

QPDFObjectHandle pageAsSent(CleanCopy &copy, QPDFPageObjectHelper &page,
    const std::vector<DrawnAnnotation> &annotations, const std::string &names)
{
    QPDF &target = copy.target();
    const QPDFObjectHandle::Rectangle media = ordered(page.getAttribute("/MediaBox", false));

    // The page's resources, with the forms this page adds under names its content cannot know: the
    // page's drawing and the appearances draw with them, as the viewer draws an appearance with
    // the page's resources for what its own do not have.
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle own = copy(page.getAttribute("/Resources", false), Role::resources);
    if (own.isDictionary()) {
        for (const std::string &key : own.getKeys())
            resources.replaceKey(key, own.getKey(key));
    }
    QPDFObjectHandle forms = QPDFObjectHandle::newDictionary();
    if (QPDFObjectHandle ownForms = resources.getKey("/XObject"); ownForms.isDictionary()) {
        for (const std::string &key : ownForms.getKeys())
            forms.replaceKey(key, ownForms.getKey(key));
    }
    resources.replaceKey("/XObject", forms);
    resources = target.makeIndirectObject(resources);

    const std::string drawingName = '/' + names + 'P';
    forms.replaceKey(drawingName, pageAsForm(copy, page, media, resources));
    std::string drawing = "q " + drawingName + " Do Q\n";
    int count = 0;
    for (const DrawnAnnotation &annotation : annotations) {
        QPDFObjectHandle form;
        if (annotation.made) {
            form = copy.made(*annotation.made);
        } else if (annotation.number > 0) {
            QPDFObjectHandle stream = copy.source().getObjectByID(annotation.number, annotation.generation);
            if (stream.isStream())
                form = copy.appearance(stream);
        }
        if (form.isStream()) {
            const std::string name = '/' + names + 'A' + std::to_string(++count);
            forms.replaceKey(name, form);
            drawing += "q " + matrix(annotation.placement) + ' ' + name + " Do Q\n";
        }
        if (annotation.border)
            drawing += strokedBorder(*annotation.border);
    }

    QPDFObjectHandle sent = QPDFObjectHandle::newDictionary();
    sent.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    sent.replaceKey("/MediaBox", rectangle(media.llx, media.lly, media.urx, media.ury));
    if (QPDFObjectHandle crop = page.getAttribute("/CropBox", false); crop.isRectangle()) {
        const QPDFObjectHandle::Rectangle box = ordered(crop);
        sent.replaceKey("/CropBox", rectangle(box.llx, box.lly, box.urx, box.ury));
    }
    sent.replaceKey("/Resources", resources);
    sent.replaceKey("/Contents", target.newStream(readableDrawing(drawing)));
    if (const int rotation = pageRotation(page); rotation != 0)
        sent.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    if (unit.isNumber() && unit.getNumericValue() > 0 && std::isfinite(unit.getNumericValue()))
        sent.replaceKey("/UserUnit", QPDFObjectHandle::newReal(number(unit.getNumericValue())));
    if (QPDFObjectHandle group = pageGroup(copy, page); !group.isNull())
        sent.replaceKey("/Group", group);
    return target.makeIndirectObject(sent);
}

std::optional<QPDFObjectHandle::Rectangle> orderedBox(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle read = box.getArrayAsRectangle();
    return QPDFObjectHandle::Rectangle(std::min(read.llx, read.urx), std::min(read.lly, read.ury),
        std::max(read.llx, read.urx), std::max(read.lly, read.ury));
}

QByteArray written(QPDF &target, const std::string &minimumVersion)
{
    QPDFWriter writer(target);
    writer.setOutputMemory();
    writer.setMinimumPDFVersion(minimumVersion);
    // Streams pass through as they are compressed; only the new ones are compressed. The objects
    // that are no streams go into object streams, as many documents have them: written out one by
    // one, a document of many small objects came back fourteen times its size.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setObjectStreamMode(qpdf_o_generate);
    // The identifier a digest of what is written, not of the clock: the submission then sends the
    // very bytes the pick measured.
    writer.setDeterministicID(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace NimbraPro::PdfRewrite
