/*
 * Turns a ReportLayout into a JSON document and back, works out the printable area that positions
 * are measured in, and builds the layout a new report starts with. Writing and reading share the
 * two name tables, the format mark and the size limit, so a change to one of these affects both
 * directions. The reader settles paper, orientation and margins first, because the resulting
 * printable width and height are the bounds for bands and elements. A refused document ends in a
 * ReportLayoutError, so the caller never receives a half-read layout.
 */
#include "reports/report_layout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <cmath>

namespace reports
{

namespace
{

// Compared exactly on reading: changing it makes documents saved earlier unreadable.
const char* const kFormat = "rezaroruzu-report-layout";
// Counted in bytes of the encoded document, not in characters.
constexpr qsizetype kMaxDocument = 16 * 1024 * 1024;
// Applies to the three bands together, not to each one.
constexpr int kMaxElements = 5000;

struct KindName {
    LayoutElementKind kind;
    const char* name;
};
// Used in both directions. A kind without a row here would be written with an empty name, and the
// reader would then refuse the document.
const KindName kKinds[] = {
    {LayoutElementKind::Text, "text"},       {LayoutElementKind::Field, "field"},
    {LayoutElementKind::PageNumber, "page"}, {LayoutElementKind::PageCount, "pages"},
    {LayoutElementKind::RowNumber, "row"},   {LayoutElementKind::Line, "line"},
    {LayoutElementKind::Frame, "frame"},
};

struct BandName {
    LayoutBandKind kind;
    const char* name;
};
// The names are the keys of the "bands" object. Writer and reader both walk this table, so a key
// that is not in it is ignored on reading.
const BandName kBands[] = {{LayoutBandKind::PageHeader, "header"},
                           {LayoutBandKind::Detail, "detail"},
                           {LayoutBandKind::PageFooter, "footer"}};

// Being noreturn, it lets alignOf end in a call to it without a return value, and lets callers go
// on as if the checked condition held.
[[noreturn]] void fail(const QString& what)
{
    throw ReportLayoutError(QStringLiteral("فايل طرح گزارش معتبر نيست: ") + what);
}

// Both limits are inclusive. An absent key gives the fallback without a range check, whereas a key
// that is present but not a number, null included, is refused. For the font size (4 to 96), 4
// passes, 3.9 throws and a missing key gives 10.
double number(const QJsonObject& o, const char* key, double fallback, double low, double high,
              const QString& where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return fallback;
    if (!v.isDouble()) fail(where + QStringLiteral(" (مقدار عددي نادرست)"));
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < low || d > high)
        fail(where + QStringLiteral(" (اندازه خارج از صفحه)"));
    return d;
}

// Keeps the horizontal part alone. Since alignOf adds AlignVCenter to each result, another
// vertical alignment does not survive saving and loading.
QString alignName(Qt::Alignment a)
{
    if (a.testFlag(Qt::AlignHCenter)) return QStringLiteral("center");
    if (a.testFlag(Qt::AlignLeft)) return QStringLiteral("left");
    return QStringLiteral("right");
}

// A missing or non-string "align" arrives here as an empty string and means right, the default of
// LayoutElement. Other unknown names are refused, not replaced.
Qt::Alignment alignOf(const QString& name)
{
    if (name == QLatin1String("center")) return Qt::AlignHCenter | Qt::AlignVCenter;
    if (name == QLatin1String("left")) return Qt::AlignLeft | Qt::AlignVCenter;
    if (name.isEmpty() || name == QLatin1String("right")) return Qt::AlignRight | Qt::AlignVCenter;
    fail(QStringLiteral("ترازبندي ناشناخته"));
}

// Empty text and field are left out; the reader gets an empty string for a missing key, so the
// round trip gives the same element.
QJsonObject elementJson(const LayoutElement& e)
{
    QJsonObject o;
    o[QStringLiteral("kind")] = layoutKindName(e.kind);
    if (!e.text.isEmpty()) o[QStringLiteral("text")] = e.text;
    if (!e.field.isEmpty()) o[QStringLiteral("field")] = e.field;
    o[QStringLiteral("right")] = e.right;
    o[QStringLiteral("top")] = e.top;
    o[QStringLiteral("width")] = e.width;
    o[QStringLiteral("height")] = e.height;
    o[QStringLiteral("font")] = e.fontSize;
    o[QStringLiteral("bold")] = e.bold;
    o[QStringLiteral("align")] = alignName(e.align);
    o[QStringLiteral("frame")] = e.frame;
    o[QStringLiteral("wrap")] = e.wrap;
    return o;
}

// Reads one element against the page width and the height of its own band, which must therefore be
// read already. Flags that are missing or not boolean become false.
LayoutElement elementOf(const QJsonValue& v, double pageWidth, double bandHeight,
                        const QString& where)
{
    if (!v.isObject()) fail(where);
    const QJsonObject o = v.toObject();
    LayoutElement e;
    const QString kind = o.value(QLatin1String("kind")).toString();
    bool known = false;
    for (const KindName& k : kKinds)
        if (kind == QLatin1String(k.name)) {
            e.kind = k.kind;
            known = true;
        }
    // The name comes from the document, so it is cut to 40 characters to keep the message short.
    if (!known) fail(QStringLiteral("نوع جزء ناشناخته \"%1\"").arg(kind.left(40)));
    e.text = o.value(QLatin1String("text")).toString();
    e.field = o.value(QLatin1String("field")).toString();
    if (e.text.size() > 4000 || e.field.size() > 200) fail(where + QStringLiteral(" (متن بلند)"));
    e.right = number(o, "right", 0, 0, pageWidth, where);
    e.width = number(o, "width", 30, 0, pageWidth, where);
    e.top = number(o, "top", 0, 0, bandHeight, where);
    e.height = number(o, "height", 6, 0, bandHeight, where);
    // Values that are each in range can still reach past the edge together: on a 190 mm wide area,
    // right 100 and width 100 both pass alone but add up to 200. The 0.01 mm absorbs rounding.
    // Defaults are tested here too, so an element without a height (6) is refused in a 5 mm band.
    if (e.right + e.width > pageWidth + 0.01 || e.top + e.height > bandHeight + 0.01)
        fail(where + QStringLiteral(" (اندازه خارج از صفحه)"));
    e.fontSize = number(o, "font", 10, 4, 96, where);
    e.bold = o.value(QLatin1String("bold")).toBool();
    e.align = alignOf(o.value(QLatin1String("align")).toString());
    e.frame = o.value(QLatin1String("frame")).toBool();
    e.wrap = o.value(QLatin1String("wrap")).toBool();
    return e;
}

} // namespace

QString layoutKindName(LayoutElementKind kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind) return QLatin1String(k.name);
    return {};
}

QString layoutBandName(LayoutBandKind kind)
{
    for (const BandName& b : kBands)
        if (b.kind == kind) return QLatin1String(b.name);
    return {};
}

// QMarginsF takes left, top, right, bottom. The margins belong to the page as it is turned, so
// landscape swaps paper width and height but not the margins.
QPageLayout ReportLayout::pageLayout() const
{
    return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(marginLeft, marginTop, marginRight, marginBottom),
                       QPageLayout::Millimeter);
}

// A4 portrait with the default 10 mm margins gives 210 - 20 = 190; landscape gives 297 - 20 = 277.
double ReportLayout::contentWidth() const
{
    return pageLayout().paintRect(QPageLayout::Millimeter).width();
}

double ReportLayout::contentHeight() const
{
    return pageLayout().paintRect(QPageLayout::Millimeter).height();
}

// A value that is neither PageHeader nor Detail ends at the footer. The reference points into this
// layout and lives no longer than it does.
LayoutBand& ReportLayout::band(LayoutBandKind kind)
{
    return kind == LayoutBandKind::PageHeader ? header
           : kind == LayoutBandKind::Detail   ? detail
                                              : footer;
}

// The cast lets one function make the choice for both overloads; nothing is modified, and the
// result is const again.
const LayoutBand& ReportLayout::band(LayoutBandKind kind) const
{
    return const_cast<ReportLayout*>(this)->band(kind);
}

// Names are compared without regard to case and the first spelling wins: "Name" in the header and
// "name" in the detail band give just "Name". The order is header, detail, footer, then position
// in the band.
QStringList ReportLayout::fieldNames() const
{
    QStringList names;
    for (const LayoutBand* b : {&header, &detail, &footer})
        for (const LayoutElement& e : b->elements)
            if (e.kind == LayoutElementKind::Field && !e.field.isEmpty() &&
                !names.contains(e.field, Qt::CaseInsensitive))
                names << e.field;
    return names;
}

QByteArray writeReportLayout(const ReportLayout& layout)
{
    QJsonObject page;
    page[QStringLiteral("size")] = layout.letter ? QStringLiteral("Letter") : QStringLiteral("A4");
    page[QStringLiteral("orientation")] =
        layout.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    // The order left, top, right, bottom is the only thing that tells the four numbers apart; the
    // reader's target list must match it.
    page[QStringLiteral("margins")] =
        QJsonArray{layout.marginLeft, layout.marginTop, layout.marginRight, layout.marginBottom};
    QJsonObject data;
    // Unset sources are omitted; the reader turns the missing keys back into 0, an empty statement
    // and an empty list.
    if (layout.data.reportId > 0) data[QStringLiteral("report")] = layout.data.reportId;
    if (!layout.data.sql.isEmpty()) data[QStringLiteral("sql")] = layout.data.sql;
    if (!layout.data.tables.isEmpty())
        data[QStringLiteral("tables")] = QJsonArray::fromStringList(layout.data.tables);
    QJsonObject bands;
    for (const BandName& b : kBands) {
        const LayoutBand& band = layout.band(b.kind);
        QJsonArray elements;
        for (const LayoutElement& e : band.elements)
            elements.append(elementJson(e));
        bands[QLatin1String(b.name)] = QJsonObject{{QStringLiteral("height"), band.height},
                                                   {QStringLiteral("elements"), elements}};
    }
    QJsonObject root;
    root[QStringLiteral("format")] = QLatin1String(kFormat);
    root[QStringLiteral("version")] = ReportLayout::kVersion;
    root[QStringLiteral("title")] = layout.title;
    root[QStringLiteral("page")] = page;
    root[QStringLiteral("data")] = data;
    root[QStringLiteral("bands")] = bands;
    // Indentation can take up much of a document with many elements, so the compact form, with the
    // same content, gets a second try before the layout is refused.
    QByteArray document = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // What the reader refuses is not written.
    if (document.size() > kMaxDocument)
        document = QJsonDocument(root).toJson(QJsonDocument::Compact);
    if (document.size() > kMaxDocument) throw ReportLayoutError(reportLayoutTooLargeMessage());
    return document;
}

QString reportLayoutTooLargeMessage()
{
    return QStringLiteral("حجم طرح گزارش بيش از %1 مگابايت است و ذخيره نمي شود؛ متنها يا اجزاي "
                          "طرح را كم كنيد")
        .arg(kMaxDocument / (1024 * 1024));
}

// Checks go from cheap to detailed: size before parsing, then format mark and version, then page,
// data source and bands. A missing "page", "data" or "bands" object is read as an empty one and
// leaves the defaults in place.
ReportLayout readReportLayout(const QByteArray& document)
{
    if (document.size() > kMaxDocument) fail(QStringLiteral("حجم فايل بيش از حد است"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ReportLayoutError(QStringLiteral(
            "اين طرح گزارش در قالب برنامه نيست و خوانده نمي شود (فقط طرحهاي ذخيره شده در خود "
            "برنامه خوانده مي شوند)"));
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("format")).toString() != QLatin1String(kFormat))
        throw ReportLayoutError(QStringLiteral(
            "اين طرح گزارش در قالب برنامه نيست و خوانده نمي شود (فقط طرحهاي ذخيره شده در خود "
            "برنامه خوانده مي شوند)"));
    const QJsonValue version = root.value(QLatin1String("version"));
    // toInt() gives 0 for a number that is not whole, so a version such as 1.5 fails the lower
    // bound.
    if (!version.isDouble() || version.toInt() < 1 || version.toInt() > ReportLayout::kVersion)
        fail(QStringLiteral("نسخه طرح پشتيباني نمي شود"));

    ReportLayout layout;
    // A long title is cut, not refused, unlike long element texts.
    layout.title = root.value(QLatin1String("title")).toString().left(400);
    const QJsonObject page = root.value(QLatin1String("page")).toObject();
    const QString size = page.value(QLatin1String("size")).toString(QStringLiteral("A4"));
    if (size != QLatin1String("A4") && size != QLatin1String("Letter"))
        fail(QStringLiteral("اندازه کاغذ ناشناخته"));
    layout.letter = size == QLatin1String("Letter");
    const QString orientation =
        page.value(QLatin1String("orientation")).toString(QStringLiteral("portrait"));
    if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
        fail(QStringLiteral("جهت کاغذ ناشناخته"));
    layout.landscape = orientation == QLatin1String("landscape");
    if (page.contains(QLatin1String("margins"))) {
        const QJsonArray m = page.value(QLatin1String("margins")).toArray();
        // A "margins" value that is not an array becomes an empty one and fails here as well.
        if (m.size() != 4) fail(QStringLiteral("حاشيه هاي صفحه"));
        double* targets[] = {&layout.marginLeft, &layout.marginTop, &layout.marginRight,
                             &layout.marginBottom};
        for (int i = 0; i < 4; ++i) {
            const double d = m.at(i).toDouble(-1);
            // With 60 mm as the largest margin, A4 portrait still keeps 210 - 120 = 90 mm of
            // width, so the printable area cannot become empty.
            if (!m.at(i).isDouble() || !std::isfinite(d) || d < 0 || d > 60)
                fail(QStringLiteral("حاشيه هاي صفحه"));
            *targets[i] = d;
        }
    }
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    // No report has a key below 1; the writer keeps none.
    layout.data.reportId = qMax(0, data.value(QLatin1String("report")).toInt());
    layout.data.sql = data.value(QLatin1String("sql")).toString();
    const QJsonArray tables = data.value(QLatin1String("tables")).toArray();
    if (tables.size() > 32) fail(QStringLiteral("تعداد جداول بيش از حد است"));
    for (const QJsonValue& t : tables) {
        if (!t.isString() || t.toString().size() > 100) fail(QStringLiteral("نام جدول"));
        layout.data.tables << t.toString();
    }

    // Must come after size, orientation and margins are set, since both values are computed from
    // them.
    const double width = layout.contentWidth();
    const double height = layout.contentHeight();
    const QJsonObject bands = root.value(QLatin1String("bands")).toObject();
    int count = 0;
    double used = 0;
    for (const BandName& b : kBands) {
        LayoutBand& band = layout.band(b.kind);
        band.elements.clear();
        const QJsonValue v = bands.value(QLatin1String(b.name));
        // An absent band is written with its default height: it counts as that.
        if (v.isUndefined()) {
            used += band.height;
            continue;
        }
        if (!v.isObject()) fail(QStringLiteral("باند ") + QLatin1String(b.name));
        const QJsonObject o = v.toObject();
        const QString where = QStringLiteral("باند ") + QLatin1String(b.name);
        // The detail band needs at least 1 mm, while header and footer may be 0. A missing height
        // keeps the default of the band. The upper limit is the whole page; whether the bands fit
        // together is tested after the loop.
        band.height = number(o, "height", band.height, b.kind == LayoutBandKind::Detail ? 1 : 0,
                             height, where);
        used += band.height;
        const QJsonArray elements = o.value(QLatin1String("elements")).toArray();
        // Added up before the elements are read, so an oversized list is refused without building
        // its elements.
        count += int(elements.size());
        if (count > kMaxElements) fail(QStringLiteral("تعداد اجزا بيش از حد است"));
        for (const QJsonValue& e : elements)
            band.elements << elementOf(e, width, band.height, where);
    }
    // On A4 portrait, 277 mm are printable: a 15 mm header and an 8 mm footer leave at most 254 mm
    // for the detail band.
    if (used > height + 0.01) fail(QStringLiteral("باندها در صفحه جا نمي شوند"));
    return layout;
}

// The elements are placed to fit the default band heights: the title ends at 2 + 9 = 11 mm of 15,
// the footer parts at 1 + 6 = 7 mm of 8.
ReportLayout emptyReportLayout(const QString& title, bool letter)
{
    ReportLayout layout;
    layout.title = title;
    layout.letter = letter;
    const double w = layout.contentWidth();
    LayoutElement t;
    t.kind = LayoutElementKind::Text;
    t.text = title.isEmpty() ? QStringLiteral("گزارش") : title;
    t.right = 0;
    t.top = 2;
    t.width = w;
    t.height = 9;
    t.fontSize = 14;
    t.bold = true;
    t.align = Qt::AlignHCenter | Qt::AlignVCenter;
    layout.header.elements << t;
    LayoutElement caption;
    caption.kind = LayoutElementKind::Text;
    caption.text = QStringLiteral("صفحه");
    // Positions count from the right, so both parts sit at the left end of the footer with the
    // caption to the right of the number. With w = 190 the caption covers 160 to 172 and the
    // number 172 to 190, which is the left edge.
    caption.right = w - 30;
    caption.top = 1;
    caption.width = 12;
    caption.height = 6;
    caption.fontSize = 9;
    LayoutElement page;
    page.kind = LayoutElementKind::PageNumber;
    page.right = w - 18;
    page.top = 1;
    page.width = 18;
    page.height = 6;
    page.fontSize = 9;
    page.align = Qt::AlignLeft | Qt::AlignVCenter;
    layout.footer.elements << caption << page;
    return layout;
}

} // namespace reports
