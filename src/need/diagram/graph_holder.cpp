/*
 * Writes one diagram object as a binary component stream, reads such a stream into an object, and
 * turns one into text. writeHolder emits a header, the id, the shared properties, those of a node
 * or link, an optional class type and the end marks; readHolder takes path and value pairs and
 * finds a setter for each path in tables. Several properties are left out at their default value,
 * so the object read into should be newly made. Link ends travel as ids, which the reader stores
 * without looking up the nodes. Malformed input raises StreamError, and by then earlier properties
 * may already be set.
 */
#include "need/diagram/graph_holder.h"

#include "need/diagram/graph_link.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_node.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <cmath>

namespace diagram
{

using stream::StreamError;
using stream::Value;
using stream::Writer;

namespace
{

// Both names are part of the format: the reader compares them exactly, so changing either makes
// existing streams unreadable.
const QByteArray kHolderClass = QByteArrayLiteral("TGraphStreamableObject");
const QByteArray kPictureFormat = QByteArrayLiteral("PNG");

// Red is in the low byte: clMaroon, 0x000080, is red 128 without green or blue.
struct NamedColor {
    const char* name;
    quint32 bgr;
};
// Named colours in the platform's 0x00BBGGRR form.
constexpr NamedColor kColors[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080}, {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},  {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},   {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
};
// System colours by index (0x80000000 | index), read only, with their usual light-theme values.
constexpr NamedColor kSystemColors[] = {
    {"clScrollBar", 0xC8C8C8},     {"clBackground", 0x000000},
    {"clActiveCaption", 0xD1B499}, {"clInactiveCaption", 0xDBCDBF},
    {"clMenu", 0xF0F0F0},          {"clWindow", 0xFFFFFF},
    {"clWindowFrame", 0x646464},   {"clMenuText", 0x000000},
    {"clWindowText", 0x000000},    {"clCaptionText", 0x000000},
    {"clActiveBorder", 0xB4B4B4},  {"clInactiveBorder", 0xFCF7F4},
    {"clAppWorkSpace", 0xABABAB},  {"clHighlight", 0xD77800},
    {"clHighlightText", 0xFFFFFF}, {"clBtnFace", 0xF0F0F0},
    {"clBtnShadow", 0xA0A0A0},     {"clGrayText", 0x6D6D6D},
    {"clBtnText", 0x000000},       {"clInactiveCaptionText", 0x000000},
    {"clBtnHighlight", 0xFFFFFF},  {"cl3DDkShadow", 0x696969},
    {"cl3DLight", 0xE3E3E3},       {"clInfoText", 0x000000},
    {"clInfoBk", 0xE1FFFF},
};

// In these four lists the position is the enumerator's value. The writer indexes them with the
// enum and the reader casts the found position back, so they must follow the order of their enums.
const QList<QByteArray> kLinkTypes = {"ltNone", "ltInfo", "ltMaterial", "ltControl"};
const QList<QByteArray> kAlignments = {"taLeftJustify", "taRightJustify", "taCenter"};
const QList<QByteArray> kKinds = {"lkUndirected", "lkDirected", "lkBidirected", "lkReversed"};
const QList<QByteArray> kAngleTypes = {"alLeftTop", "alTopLeft"};

struct StyleName {
    const char* name;
    int style;
};
// The first entry doubles as the fallback of styleName and must stay the solid one.
constexpr StyleName kBrushStyles[] = {
    {"bsSolid", Qt::SolidPattern},     {"bsClear", Qt::NoBrush},
    {"bsHorizontal", Qt::HorPattern},  {"bsVertical", Qt::VerPattern},
    {"bsFDiagonal", Qt::FDiagPattern}, {"bsBDiagonal", Qt::BDiagPattern},
    {"bsCross", Qt::CrossPattern},     {"bsDiagCross", Qt::DiagCrossPattern},
};
// psInsideFrame is accepted on reading and becomes an ordinary solid line. Written again, it
// leaves no style at all, since the pen writer omits solid.
constexpr StyleName kPenStyles[] = {
    {"psSolid", Qt::SolidLine},
    {"psDash", Qt::DashLine},
    {"psDot", Qt::DotLine},
    {"psDashDot", Qt::DashDotLine},
    {"psDashDotDot", Qt::DashDotDotLine},
    {"psClear", Qt::NoPen},
    {"psInsideFrame", Qt::SolidLine},
};

template <size_t N> QByteArray styleName(const StyleName (&table)[N], int style)
{
    for (const StyleName& s : table)
        if (s.style == style) return s.name;
    return table[0].name; // patterns the format has no name for are written solid
}

template <size_t N> int styleOf(const StyleName (&table)[N], const Value& v)
{
    // A style must come as an identifier; a string with the same letters is refused. Unlike
    // styleName there is no fallback here.
    if (v.tag == stream::vaIdent)
        for (const StyleName& s : table)
            if (v.bytes == s.name) return s.style;
    throw StreamError("an unknown style");
}

// Typed views of a value; anything else is a malformed stream.
int toInt(const Value& v, qint64 lo = std::numeric_limits<qint32>::min(),
          qint64 hi = std::numeric_limits<qint32>::max())
{
    // The range is checked on the 64-bit value before it is narrowed. The default limits are those
    // of a 32-bit integer, so the cast below loses nothing.
    if (!v.isInteger() || v.integer < lo || v.integer > hi) throw StreamError("a bad integer");
    return int(v.integer);
}
// Keeps positions within the stream's coordinate limit on both sides. Sizes pass 0 as the lower
// bound, which refuses a negative width or height.
int toCoord(const Value& v, int lo = -kMaxStreamCoordinate)
{
    return toInt(v, lo, kMaxStreamCoordinate);
}
bool toBool(const Value& v)
{
    // The tag itself carries the truth value; an integer 0 or 1 is not accepted in its place.
    if (v.tag != stream::vaFalse && v.tag != stream::vaTrue) throw StreamError("a bad Boolean");
    return v.tag == stream::vaTrue;
}
QString toText(const Value& v)
{
    if (!v.isString()) throw StreamError("a bad string");
    return v.text;
}
double toFloat(const Value& v)
{
    // Whole numbers are accepted for a real property too, so an integer 100 is read as 100.0.
    if (v.tag == stream::vaExtended) return v.real;
    if (v.isInteger()) return double(v.integer);
    throw StreamError("a bad number");
}
int toEnum(const Value& v, const QList<QByteArray>& names)
{
    // A value of another kind gets the same -1 as a name missing from the list, so both end in the
    // error below.
    const int i = v.tag == stream::vaIdent ? int(names.indexOf(v.bytes)) : -1;
    if (i < 0) throw StreamError("an unknown identifier");
    return i;
}

QByteArray pictureData(const QPixmap& pm)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    pm.save(&buf, "PNG");
    QByteArray data;
    Writer w(data);
    // The format name comes first and the image bytes follow without a length of their own;
    // pictureFrom takes all that remains as the image. Both sides must keep this layout.
    w.shortString(kPictureFormat);
    w.bytes(png);
    return data;
}

QPixmap pictureFrom(const Value& v)
{
    if (v.tag != stream::vaBinary) throw StreamError("a bad picture");
    stream::Reader r(v.bytes);
    // The format is checked before the image is decoded, so data under another format name is
    // refused even if it holds a valid PNG.
    if (r.shortString() != kPictureFormat) throw StreamError("an unknown picture format");
    QImage img;
    if (!img.loadFromData(r.bytes(r.remaining()), "PNG")) throw StreamError("a broken picture");
    return QPixmap::fromImage(img);
}

// Font height of the platform: negative for the character height in pixels.
int fontHeight(const QFont& f)
{
    // A font sized in points reports a pixel size of -1 and falls through to the conversion at 96
    // dots per inch: 9 points give 9 * 96 / 72 = 12, written as -12. Reading sets 12 as the pixel
    // size, so the font comes back sized in pixels.
    if (f.pixelSize() > 0) return -f.pixelSize();
    return -int(std::lround(f.pointSizeF() * 96.0 / 72.0));
}

// Writes properties as a path followed directly by its value, the order in which readHolder takes
// them. A method that skips a value must return before it writes the path, or the next path would
// be read as that value.
class PropertyWriter
{
public:
    explicit PropertyWriter(QByteArray& out) : w(out) {}
    void path(const QByteArray& p) { w.shortString(p); }
    void integer(const QByteArray& p, qint64 v)
    {
        path(p);
        w.intValue(v);
    }
    void boolean(const QByteArray& p, bool v)
    {
        path(p);
        w.boolValue(v);
    }
    void ident(const QByteArray& p, const QByteArray& v)
    {
        path(p);
        w.identValue(v);
    }
    void string(const QByteArray& p, const QString& v)
    {
        // An empty text leaves no trace in the stream, so on reading the object keeps the text it
        // already has.
        if (v.isEmpty()) return;
        path(p);
        w.stringValue(v.toUtf8());
    }
    void wide(const QByteArray& p, const QString& v)
    {
        if (v.isEmpty()) return;
        path(p);
        w.wideStringValue(v);
    }
    void real(const QByteArray& p, double v)
    {
        if (v == 0) return;
        path(p);
        w.floatValue(v);
    }
    void color(const QByteArray& p, const QColor& c)
    {
        path(p);
        // A colour with a name is written as an identifier and any other as an integer: 0x0000FF
        // becomes clRed, while 0x123456 becomes 1193046.
        const QByteArray name = colorIdent(c);
        if (name.isEmpty())
            w.intValue(qint32(colorToBGR(c)));
        else
            w.identValue(name);
    }
    void picture(const QByteArray& p, const QPixmap& pm)
    {
        if (pm.isNull()) return;
        path(p);
        w.binaryValue(pictureData(pm));
    }
    void brush(const QByteArray& p, const QBrush& b)
    {
        // White and solid are implied by absence, as are black, solid and width 1 in the pen
        // below. A new object must start with these values to come back the same.
        if (b.color() != Qt::white) color(p + ".Color", b.color());
        if (b.style() != Qt::SolidPattern) ident(p + ".Style", styleName(kBrushStyles, b.style()));
    }
    void pen(const QByteArray& p, const QPen& pen)
    {
        if (pen.color() != Qt::black) color(p + ".Color", pen.color());
        if (pen.style() != Qt::SolidLine) ident(p + ".Style", styleName(kPenStyles, pen.style()));
        if (pen.width() != 1) integer(p + ".Width", pen.width());
    }
    void font(const QByteArray& p, const QFont& f, const QColor& c)
    {
        // The charset is a fixed word; the reader checks its kind and drops it.
        ident(p + ".Charset", "DEFAULT_CHARSET");
        color(p + ".Color", c);
        integer(p + ".Height", fontHeight(f));
        string(p + ".Name", f.family());
        QList<QByteArray> styles;
        if (f.bold()) styles << "fsBold";
        if (f.italic()) styles << "fsItalic";
        if (f.underline()) styles << "fsUnderline";
        if (f.strikeOut()) styles << "fsStrikeOut";
        // A set holds the names of the styles that are on; a plain font writes no style property.
        if (!styles.isEmpty()) {
            path(p + ".Style");
            w.setValue(styles);
        }
    }

    // Public because writeHolder also needs it for the parts that are not properties, such as the
    // header and the closing zeros.
    Writer w;
};

// Writes what nodes and links share. The reader finds properties by path, so their order is not
// checked, but the setters run in the order written here.
void writeObjectProperties(PropertyWriter& out, const TGraphObject& o)
{
    const auto* link = dynamic_cast<const TGraphLink*>(&o);
    out.boolean("G.ShowBulletAndProgress", o.ShowBulletAndProgress);
    out.integer("G.HOwner", o.HOwner());
    out.boolean("G.HasShadow", o.HasShadow());
    out.ident("G.LinkType", kLinkTypes[o.LinkType]);
    if (o.HasDocuments()) out.boolean("G.HasDocuments", true);
    out.string("G.Text", o.Text());
    out.string("G.TextID", o.TextID());
    out.brush("G.Brush", o.Brush());
    out.brush("G.AlternateBrush", o.AlternateBrush());
    out.pen("G.Pen", o.Pen());
    // An object that uses its parent's font writes neither the font nor the flag. For its own font
    // the flag comes after the font's parts, so it is also the last of them to be set.
    if (!o.ParentFont()) {
        out.font("G.Font", o.Font(), o.FontColor());
        out.boolean("G.ParentFont", false);
    }
    if (!o.Visible()) out.boolean("G.Visible", false);
    if (o.Tag != 0) out.integer("G.Tag", o.Tag);
    out.integer("G.Tag2", o.Tag2);
    out.string("G.B_OrgsName", o.B_OrgsName);
    if (o.B_OrgsId != 0) out.integer("G.B_OrgsId", o.B_OrgsId);
    out.boolean("G.IsSubOrgs", o.IsSubOrgs);
    out.string("G.F_Name", o.F_Name);
    if (o.Level != 0) out.integer("G.Level", o.Level);
    if (o.HasPer) out.boolean("G.HasPer", true);
    out.string("G.SchoolName", o.SchoolName);
    out.string("G.OrgUnitName", o.OrgUnitName);
    out.string("G.NumPost", o.NumPost);
    out.string("G.NumNotPer", o.NumNotPer);
    out.string("G.NumPer", o.NumPer);
    out.boolean("G.OriginalColor", o.OriginalColor());
    out.real("G.ProgressPosition", o.ProgressPosition());
    out.real("G.ProgressMax", o.ProgressMax());
    out.integer("G.OrgID", o.OrgID);
    // A node writes its group in all cases, a link just when it differs from 1. The link's value
    // is taken through the link type, matching linkSetters, which is why this path is in the node
    // and link tables and not in the shared one.
    if (!link)
        out.integer("G.GroupID", o.GroupID);
    else if (link->GroupID != 1)
        out.integer("G.GroupID", link->GroupID);
    out.integer("G.PostID", o.PostID);
    out.integer("G.PersonnelID", o.PersonnelID);
    out.integer("G.ParentID", o.ParentID);
    out.integer("G.Col", o.Col);
    out.integer("G.Row", o.Row);
    out.integer("G.ColMax", o.ColMax);
}

void writeNodeProperties(PropertyWriter& out, const TGraphNode& n)
{
    out.integer("G.BulletValue", n.BulletValue());
    out.boolean("G.DrawGragiant", n.DrawGragiant);
    out.color("G.Color1", n.Color1);
    out.color("G.Color2", n.Color2);
    // The three wide calls here store wide strings where the shared texts are stored as UTF-8.
    // Reading goes through toText for both, so the setters do not tell them apart.
    out.wide("G.Description", n.Description);
    out.wide("G.strategy", n.strategy);
    out.integer("G.dmu_id", n.dmu_id);
    out.integer("G.Calculate", n.Calculate);
    out.integer("G.period_level", n.period_level);
    out.integer("G.periodicfunc", n.periodicfunc);
    out.integer("G.bullet_id", n.bullet_id);
    out.integer("G.unit_id", n.unit_id);
    out.integer("G.element_type_id", n.element_type_id);
    out.wide("G.Objective", n.Objective);
    out.integer("G.Left", n.Left());
    out.integer("G.Top", n.Top());
    out.integer("G.Width", n.Width());
    out.integer("G.Height", n.Height());
    // Centred alignment and a margin of 8 are implied by absence, whereas position and size are
    // written even when zero.
    if (n.Alignment() != taCenter) out.ident("G.Alignment", kAlignments[n.Alignment()]);
    if (n.Margin() != 8) out.integer("G.Margin", n.Margin());
    out.picture("G.Background.Data", n.Background());
}

void writeLinkProperties(PropertyWriter& out, const TGraphLink& l)
{
    out.integer("G.InfoLinkType", l.InfoLinkType);
    out.picture("G.Picture.Data", l.Picture());
    // A directed link with arrow size 4 and the alLeftTop angle writes none of these three
    // properties.
    if (l.Kind() != lkDirected) out.ident("G.Kind", kKinds[l.Kind()]);
    if (l.ArrowSize() != 4) out.integer("G.ArrowSize", l.ArrowSize());
    if (l.LingAngleType() != alLeftTop)
        out.ident("G.LingAngleType", kAngleTypes[l.LingAngleType()]);
    // Just this link class has the flag, and it is written when false; absence stands for true.
    // The reader refuses the property on any other link.
    if (auto* n = dynamic_cast<const TgraphNewLink*>(&l); n && !n->IsTunnel)
        out.boolean("G.IsTunnel", false);
    // The node pointer decides whether an end is written, but the value comes from the stored id,
    // so the ids must be in step with the nodes before writing. An end without a node is left out.
    if (l.FromNode()) out.integer("G.FromNode", l.FromNodeID);
    if (l.ToNode()) out.integer("G.ToNode", l.ToNodeID);
}

// Readers of the properties, by path.
using Setter = void (*)(TGraphObject&, const Value&);

// Changes the parts whose pointer is not null and keeps the rest. Colour and style arrive as
// separate properties, in either order, and neither may undo the other.
QBrush withBrush(const QBrush& b, const QColor* c, const int* style)
{
    QBrush r = b;
    if (c) r.setColor(*c);
    if (style) r.setStyle(Qt::BrushStyle(*style));
    return r;
}

// Setters for the paths that nodes and links share. The lambdas capture nothing, so they convert
// to plain function pointers; the table is built once, on first use.
const QHash<QByteArray, Setter>& objectSetters()
{
    static const QHash<QByteArray, Setter> s = {
        {"G.ShowBulletAndProgress",
         [](TGraphObject& o, const Value& v) { o.ShowBulletAndProgress = toBool(v); }},
        {"G.HOwner", [](TGraphObject& o, const Value& v) { o.SetHOwner(toInt(v)); }},
        {"G.HasShadow", [](TGraphObject& o, const Value& v) { o.SetHasShadow(toBool(v)); }},
        {"G.LinkType",
         [](TGraphObject& o, const Value& v) {
             // The cast is valid because toEnum returns a position inside kLinkTypes or throws.
             o.LinkType = TGraphLinkClassType(toEnum(v, kLinkTypes));
         }},
        {"G.HasDocuments", [](TGraphObject& o, const Value& v) { o.SetHasDocuments(toBool(v)); }},
        {"G.Text", [](TGraphObject& o, const Value& v) { o.SetText(toText(v)); }},
        {"G.TextID", [](TGraphObject& o, const Value& v) { o.SetTextID(toText(v)); }},
        {"G.Brush.Color",
         [](TGraphObject& o, const Value& v) {
             const QColor c = colorFromValue(v);
             o.SetBrush(withBrush(o.Brush(), &c, nullptr));
         }},
        {"G.Brush.Style",
         [](TGraphObject& o, const Value& v) {
             const int s = styleOf(kBrushStyles, v);
             o.SetBrush(withBrush(o.Brush(), nullptr, &s));
         }},
        {"G.AlternateBrush.Color",
         [](TGraphObject& o, const Value& v) {
             const QColor c = colorFromValue(v);
             o.SetAlternateBrush(withBrush(o.AlternateBrush(), &c, nullptr));
         }},
        {"G.AlternateBrush.Style",
         [](TGraphObject& o, const Value& v) {
             const int s = styleOf(kBrushStyles, v);
             o.SetAlternateBrush(withBrush(o.AlternateBrush(), nullptr, &s));
         }},
        {"G.Pen.Color",
         [](TGraphObject& o, const Value& v) {
             // Each pen and font setter copies the current value, changes one part and sets it
             // back, so parts that came earlier survive.
             QPen p = o.Pen();
             p.setColor(colorFromValue(v));
             o.SetPen(p);
         }},
        {"G.Pen.Style",
         [](TGraphObject& o, const Value& v) {
             QPen p = o.Pen();
             p.setStyle(Qt::PenStyle(styleOf(kPenStyles, v)));
             o.SetPen(p);
         }},
        {"G.Pen.Width",
         [](TGraphObject& o, const Value& v) {
             QPen p = o.Pen();
             // Widths outside 0 to 1000 are refused; 0 is allowed and means a cosmetic pen to Qt.
             p.setWidth(toInt(v, 0, 1000));
             o.SetPen(p);
         }},
        {"G.Pen.Mode",
         [](TGraphObject&, const Value& v) {
             // The mode is accepted so that streams carrying it can be read, but it has no effect
             // and is not written.
             if (v.tag != stream::vaIdent) throw StreamError("a bad pen mode");
         }},
        {"G.Font.Charset",
         [](TGraphObject&, const Value& v) {
             // Any identifier passes, or a number from 0 to 255; the value is then dropped.
             if (v.tag != stream::vaIdent) toInt(v, 0, 255);
         }},
        {"G.Font.Color",
         [](TGraphObject& o, const Value& v) { o.SetFontColor(colorFromValue(v)); }},
        {"G.Font.Height",
         [](TGraphObject& o, const Value& v) {
             // The sign is dropped, so -12 and 12 both give 12 pixels. Zero leaves the size as it
             // was, since Qt does not accept a pixel size of 0.
             const int h = toInt(v, -4096, 4096);
             QFont f = o.Font();
             if (h != 0) f.setPixelSize(std::abs(h));
             o.SetFont(f);
         }},
        {"G.Font.Size",
         [](TGraphObject& o, const Value& v) {
             // An alternative to the height, in points. If a stream has both, the later one wins;
             // the writer here uses the height.
             const int s = toInt(v, -4096, 4096);
             QFont f = o.Font();
             if (s != 0) f.setPointSize(std::abs(s));
             o.SetFont(f);
         }},
        {"G.Font.Name",
         [](TGraphObject& o, const Value& v) {
             QFont f = o.Font();
             f.setFamily(toText(v));
             o.SetFont(f);
         }},
        {"G.Font.Pitch",
         [](TGraphObject&, const Value& v) {
             if (v.tag != stream::vaIdent) throw StreamError("a bad pitch");
         }},
        {"G.Font.Style",
         [](TGraphObject& o, const Value& v) {
             if (v.tag != stream::vaSet) throw StreamError("a bad font style");
             QFont f = o.Font();
             // The set is complete: a style it does not name is switched off, not left as it was.
             f.setBold(v.members.contains("fsBold"));
             f.setItalic(v.members.contains("fsItalic"));
             f.setUnderline(v.members.contains("fsUnderline"));
             f.setStrikeOut(v.members.contains("fsStrikeOut"));
             o.SetFont(f);
         }},
        {"G.ParentFont", [](TGraphObject& o, const Value& v) { o.SetParentFont(toBool(v)); }},
        {"G.Visible", [](TGraphObject& o, const Value& v) { o.SetVisible(toBool(v)); }},
        {"G.Tag", [](TGraphObject& o, const Value& v) { o.Tag = toInt(v); }},
        {"G.Tag2", [](TGraphObject& o, const Value& v) { o.Tag2 = toInt(v); }},
        {"G.B_OrgsName", [](TGraphObject& o, const Value& v) { o.B_OrgsName = toText(v); }},
        {"G.B_OrgsId",
         [](TGraphObject& o, const Value& v) {
             // Goes round toInt because this id is 64 bits wide: 5000000000 is valid here and
             // would be refused there.
             if (!v.isInteger()) throw StreamError("a bad integer");
             o.B_OrgsId = v.integer;
         }},
        {"G.IsSubOrgs", [](TGraphObject& o, const Value& v) { o.IsSubOrgs = toBool(v); }},
        {"G.F_Name", [](TGraphObject& o, const Value& v) { o.F_Name = toText(v); }},
        {"G.Level", [](TGraphObject& o, const Value& v) { o.Level = toInt(v); }},
        {"G.HasPer", [](TGraphObject& o, const Value& v) { o.HasPer = toBool(v); }},
        {"G.SchoolName", [](TGraphObject& o, const Value& v) { o.SchoolName = toText(v); }},
        {"G.OrgUnitName", [](TGraphObject& o, const Value& v) { o.OrgUnitName = toText(v); }},
        {"G.NumPost", [](TGraphObject& o, const Value& v) { o.NumPost = toText(v); }},
        {"G.NumNotPer", [](TGraphObject& o, const Value& v) { o.NumNotPer = toText(v); }},
        {"G.NumPer", [](TGraphObject& o, const Value& v) { o.NumPer = toText(v); }},
        {"G.OriginalColor", [](TGraphObject& o, const Value& v) { o.SetOriginalColor(toBool(v)); }},
        {"G.ProgressPosition",
         [](TGraphObject& o, const Value& v) { o.SetProgressPosition(toFloat(v)); }},
        {"G.ProgressMax", [](TGraphObject& o, const Value& v) { o.SetProgressMax(toFloat(v)); }},
        {"G.OrgID", [](TGraphObject& o, const Value& v) { o.OrgID = toInt(v); }},
        {"G.PostID", [](TGraphObject& o, const Value& v) { o.PostID = toInt(v); }},
        {"G.PersonnelID", [](TGraphObject& o, const Value& v) { o.PersonnelID = toInt(v); }},
        {"G.ParentID", [](TGraphObject& o, const Value& v) { o.ParentID = toInt(v); }},
        {"G.Col", [](TGraphObject& o, const Value& v) { o.Col = toInt(v); }},
        {"G.Row", [](TGraphObject& o, const Value& v) { o.Row = toInt(v); }},
        {"G.ColMax", [](TGraphObject& o, const Value& v) { o.ColMax = toInt(v); }},
    };
    return s;
}

// The casts here and in link() are not checked at run time. They hold because readHolder picks the
// node or link table by IsLink(), so a setter must not be moved to the other table or to the
// shared one.
TGraphNode& node(TGraphObject& o)
{
    return static_cast<TGraphNode&>(o);
}
TGraphLink& link(TGraphObject& o)
{
    return static_cast<TGraphLink&>(o);
}

// Setters for paths that need a node. Left, Top and Margin may be negative within the coordinate
// limit; Width and Height may not.
const QHash<QByteArray, Setter>& nodeSetters()
{
    static const QHash<QByteArray, Setter> s = {
        {"G.GroupID", [](TGraphObject& o, const Value& v) { o.GroupID = toInt(v); }},
        {"G.BulletValue",
         [](TGraphObject& o, const Value& v) { node(o).SetBulletValue(toInt(v)); }},
        {"G.DrawGragiant",
         [](TGraphObject& o, const Value& v) { node(o).DrawGragiant = toBool(v); }},
        {"G.Color1", [](TGraphObject& o, const Value& v) { node(o).Color1 = colorFromValue(v); }},
        {"G.Color2", [](TGraphObject& o, const Value& v) { node(o).Color2 = colorFromValue(v); }},
        {"G.Description", [](TGraphObject& o, const Value& v) { node(o).Description = toText(v); }},
        {"G.strategy", [](TGraphObject& o, const Value& v) { node(o).strategy = toText(v); }},
        {"G.dmu_id", [](TGraphObject& o, const Value& v) { node(o).dmu_id = toInt(v); }},
        {"G.Calculate", [](TGraphObject& o, const Value& v) { node(o).Calculate = toInt(v); }},
        {"G.period_level",
         [](TGraphObject& o, const Value& v) { node(o).period_level = toInt(v); }},
        {"G.periodicfunc",
         [](TGraphObject& o, const Value& v) { node(o).periodicfunc = toInt(v); }},
        {"G.bullet_id", [](TGraphObject& o, const Value& v) { node(o).bullet_id = toInt(v); }},
        {"G.unit_id", [](TGraphObject& o, const Value& v) { node(o).unit_id = toInt(v); }},
        {"G.element_type_id",
         [](TGraphObject& o, const Value& v) { node(o).element_type_id = toInt(v); }},
        {"G.Objective", [](TGraphObject& o, const Value& v) { node(o).Objective = toText(v); }},
        {"G.Left", [](TGraphObject& o, const Value& v) { node(o).SetLeft(toCoord(v)); }},
        {"G.Top", [](TGraphObject& o, const Value& v) { node(o).SetTop(toCoord(v)); }},
        {"G.Width", [](TGraphObject& o, const Value& v) { node(o).SetWidth(toCoord(v, 0)); }},
        {"G.Height", [](TGraphObject& o, const Value& v) { node(o).SetHeight(toCoord(v, 0)); }},
        {"G.Alignment",
         [](TGraphObject& o, const Value& v) {
             node(o).SetAlignment(TNodeAlignment(toEnum(v, kAlignments)));
         }},
        {"G.Margin", [](TGraphObject& o, const Value& v) { node(o).SetMargin(toCoord(v)); }},
        {"G.Background.Data",
         [](TGraphObject& o, const Value& v) { node(o).SetBackground(pictureFrom(v)); }},
    };
    return s;
}

const QHash<QByteArray, Setter>& linkSetters()
{
    static const QHash<QByteArray, Setter> s = {
        {"G.GroupID", [](TGraphObject& o, const Value& v) { link(o).GroupID = toInt(v); }},
        {"G.InfoLinkType",
         [](TGraphObject& o, const Value& v) { link(o).InfoLinkType = toInt(v); }},
        {"G.Picture.Data",
         [](TGraphObject& o, const Value& v) { link(o).SetPicture(pictureFrom(v)); }},
        {"G.Kind",
         [](TGraphObject& o, const Value& v) { link(o).SetKind(TLinkKind(toEnum(v, kKinds))); }},
        {"G.ArrowSize",
         [](TGraphObject& o, const Value& v) { link(o).SetArrowSize(toInt(v, 0, 255)); }},
        {"G.LingAngleType",
         [](TGraphObject& o, const Value& v) {
             link(o).SetLingAngleType(TLingAngleType(toEnum(v, kAngleTypes)));
         }},
        {"G.FromNode", [](TGraphObject& o, const Value& v) { link(o).FromNodeID = toInt(v); }},
        {"G.ToNode", [](TGraphObject& o, const Value& v) { link(o).ToNodeID = toInt(v); }},
        {"G.IsTunnel",
         [](TGraphObject& o, const Value& v) {
             // The other setters in this table apply to every link, but this field belongs to one
             // link class, so the type is tested and a mismatch treated like an unknown path.
             auto* n = dynamic_cast<TgraphNewLink*>(&o);
             if (!n) throw StreamError("a property the object does not have");
             n->IsTunnel = toBool(v);
         }},
    };
    return s;
}

// Consumes the signature, the class name and the component name, and leaves the reader at the
// first property path. Reading an object and showing it as text both start here.
void readHeader(stream::Reader& r)
{
    if (r.bytes(4) != "TPF0") throw StreamError("not a component stream");
    if (r.shortString() != kHolderClass) throw StreamError("not a diagram object");
    r.shortString(); // the component's name, empty
}

} // namespace

// Returns an empty name when no entry has exactly this value, which tells the writer to store a
// number. System colours are not searched, so one that was read by name is written as the fixed
// colour it became.
QByteArray colorIdent(const QColor& c)
{
    const quint32 bgr = colorToBGR(c);
    for (const NamedColor& n : kColors)
        if (n.bgr == bgr) return n.name;
    return {};
}

QColor colorFromValue(const Value& v)
{
    if (v.tag == stream::vaIdent) {
        for (const NamedColor& n : kColors)
            if (v.bytes == n.name) return colorFromBGR(n.bgr);
        for (const NamedColor& n : kSystemColors)
            if (v.bytes == n.name) return colorFromBGR(n.bgr);
        if (v.bytes == "clNone" || v.bytes == "clDefault") return Qt::white;
        throw StreamError("an unknown colour");
    }
    // System colours have the top bit set and so arrive as negative integers; the cast restores
    // the bits. For example -2147483643 is 0x80000005, index 5, which is clWindow.
    const quint32 c = quint32(toInt(v));
    if (c & 0xFF000000) {
        const quint32 index = c & 0x00FFFFFF;
        // The index is the position in kSystemColors, so that table must keep its order. An index
        // past its end falls through to white.
        if ((c >> 24) == 0x80 && index < std::size(kSystemColors))
            return colorFromBGR(kSystemColors[index].bgr);
        return Qt::white; // clNone, clDefault and the like
    }
    return colorFromBGR(c);
}

// Returns the complete stream of one object. The id must be at least 1, or readHolder will refuse
// the result.
QByteArray writeHolder(const TGraphObject& o, const QByteArray& classType)
{
    QByteArray out;
    PropertyWriter p(out);
    p.w.bytes("TPF0");
    p.w.shortString(kHolderClass);
    p.w.shortString({});
    p.integer("ID", o.ID);
    writeObjectProperties(p, o);
    // A node or a link adds its own properties after the shared ones; an object that is neither
    // gets just the shared ones.
    if (auto* n = dynamic_cast<const TGraphNode*>(&o)) writeNodeProperties(p, *n);
    if (auto* l = dynamic_cast<const TGraphLink*>(&o)) writeLinkProperties(p, *l);
    // The class type is left out when empty. readHolder checks that it is text and drops it, so
    // whoever reads the stream must already have made an object of the right class.
    if (!classType.isEmpty()) {
        p.path("classType");
        p.w.stringValue(classType);
    }
    // The first zero is an empty path, which ends the properties; the second is an empty list of
    // children. The reader checks for both.
    p.w.u8(0);
    p.w.u8(0);
    return out;
}

// Fills an existing object and returns the id found in the stream. The id is not stored in the
// object; that is left to the caller.
int readHolder(stream::Reader& r, TGraphObject& o)
{
    readHeader(r);
    const auto& own = o.IsLink() ? linkSetters() : nodeSetters();
    int id = 0;
    // An empty path ends the loop. The value is read before the path is looked at, so the reader
    // stands at the next path whichever branch is taken.
    for (QByteArray path = r.shortString(); !path.isEmpty(); path = r.shortString()) {
        const Value v = r.value();
        if (path == "ID") {
            id = toInt(v, 1);
        } else if (path == "classType") {
            toText(v);
        } else if (Setter s = objectSetters().value(path, nullptr)) {
            s(o, v);
        } else if (Setter s2 = own.value(path, nullptr)) {
            s2(o, v);
        } else {
            // An unknown path stops the reading instead of being skipped, so a property added to
            // the writer needs a setter in one of the tables.
            throw StreamError("a property the object does not have");
        }
    }
    if (r.u8() != 0) throw StreamError("a holder with children");
    // Zero can serve as "not seen" because an id below 1 has already been refused above.
    if (id == 0) throw StreamError("an object without its id");
    return id;
}

namespace
{

// Writes printable ASCII between quotes, with a quote doubled, and any other UTF-16 unit as # and
// its decimal code outside them. The text aé'b becomes 'a'#233'''b'. A character beyond 16 bits
// gives two codes, one for each surrogate.
QByteArray quoted(const QString& s)
{
    QByteArray out;
    bool open = false;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u >= 32 && u < 127) {
            if (!open) out += '\'';
            open = true;
            out += u == '\'' ? QByteArray("''") : QByteArray(1, char(u));
        } else {
            if (open) out += '\'';
            open = false;
            out += '#' + QByteArray::number(u);
        }
    }
    if (open) out += '\'';
    // Without this an empty string would leave nothing after the equals sign.
    return out.isEmpty() ? QByteArray("''") : out;
}

QByteArray valueAsText(const Value& v)
{
    switch (v.tag) {
    case stream::vaInt8:
    case stream::vaInt16:
    case stream::vaInt32:
    case stream::vaInt64:
        return QByteArray::number(v.integer);
    case stream::vaExtended: {
        QByteArray t = QByteArray::number(v.real, 'g', 18);
        // Keeps a whole real distinct from an integer: 100 is shown as 100.0. A number with an
        // exponent is already distinct.
        if (!t.contains('.') && !t.contains('e')) t += ".0";
        return t;
    }
    case stream::vaFalse:
        return "False";
    case stream::vaTrue:
        return "True";
    case stream::vaIdent:
        return v.bytes;
    case stream::vaSet:
        return '[' + v.members.join(", ") + ']';
    case stream::vaBinary: {
        QByteArray t = "{";
        const QByteArray hex = v.bytes.toHex().toUpper();
        // Puts 64 hex digits, that is 32 bytes, on a line: 70 bytes make lines of 64, 64 and 12
        // digits. Empty data gives just the braces.
        for (qsizetype i = 0; i < hex.size(); i += 64)
            t += "\n    " + hex.mid(i, 64);
        return t + '}';
    }
    // The string kinds end up here, so a new tag without a case of its own would be shown as text
    // as well.
    default:
        return quoted(v.text);
    }
}

} // namespace

// Shows the stream as it is, without making an object: paths are not looked up in the setter
// tables, so unknown ones appear too. It stops at the empty path and does not read the mark after
// it, but a bad header still throws.
QByteArray holderAsText(const QByteArray& binary)
{
    stream::Reader r(binary);
    readHeader(r);
    QByteArray out = "object " + kHolderClass + "\n";
    for (QByteArray path = r.shortString(); !path.isEmpty(); path = r.shortString())
        out += "  " + path + " = " + valueAsText(r.value()) + "\n";
    return out + "end\n";
}

} // namespace diagram
