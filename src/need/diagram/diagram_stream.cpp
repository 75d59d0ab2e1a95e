/*
 * Turns a diagram's objects, bands and display settings into one byte stream and back, for devices
 * and the clipboard. The stream holds the object count, each object's class name, holder and extra
 * parts, then the bands and the settings. The write and read helpers come in pairs that must agree
 * on order and width, since no tag marks a field. ReadStream does the reading for both ReadObjects
 * overloads: it first parses everything, then links the new objects to each other, and last
 * applies bands and settings. Helpers report bad input by throwing StreamError, which ReadStream
 * turns into a false result.
 */
#include "need/diagram/diagram.h"
#include "need/diagram/graph_holder.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHash>
#include <QMimeData>

namespace diagram
{

using stream::Reader;
using stream::StreamError;
using stream::Writer;

namespace
{

// Smallest object record: name length, a one-letter name and its 0 byte, the smallest holder.
constexpr int kMinObjectRecord = 4 + 2 + 4 + 1 + 22 + 1 + 2;
// Value, colour, caption length and height at four bytes each, with an empty caption.
constexpr int kMinBandRecord = 16;
// Bands of a stream together may not reach beyond this line.
constexpr qint64 kMaxBandExtent = 10 * qint64(kMaxStreamCoordinate);

// A 0-terminated text in a length-prefixed field; the length counts the 0 byte. Texts longer
// than 255 bytes are cut at a character boundary, so that the field fits 256 bytes.
void writeShortField(Writer& w, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > 255) {
        qsizetype n = 255;
        // bytes[n] is the first byte to be cut. With 254 ASCII bytes and then a two-byte
        // character, bytes[255] is that character's second byte, so n drops to 254 and the whole
        // character goes.
        while (n > 0 && (quint8(bytes[n]) & 0xC0) == 0x80) // not inside a character
            --n;
        bytes.truncate(n);
    }
    w.lengthAndBytes(bytes + '\0');
}

QString readShortField(Reader& r)
{
    const QByteArray b = r.lengthAndBytes();
    // Text ends at the first 0 byte, or at the end of the field if there is none.
    const qsizetype end = b.indexOf('\0');
    return QString::fromUtf8(end < 0 ? b : b.left(end));
}

void writePoints(Writer& w, const QVector<tLinkpoint>& points)
{
    w.i32(qint32(points.size()));
    for (const tLinkpoint& p : points) {
        w.i32(p.X);
        w.i32(p.Y);
    }
}

// Bounds each coordinate as it is read, so that later arithmetic on positions starts from limited
// values. Both limits are themselves accepted.
int readCoordinate(Reader& r)
{
    const qint32 v = r.i32();
    if (v < -kMaxStreamCoordinate || v > kMaxStreamCoordinate)
        throw StreamError("a coordinate out of range");
    return v;
}

QVector<tLinkpoint> readPoints(Reader& r)
{
    // A point takes 8 bytes: x and y at four each.
    const qint32 n = r.count(8);
    QVector<tLinkpoint> points;
    points.reserve(n);
    for (qint32 i = 0; i < n; ++i) {
        const int x = readCoordinate(r);
        points.append({x, readCoordinate(r)});
    }
    return points;
}

void writeRoutePart(Writer& w, const TgraphNewLink& l)
{
    writePoints(w, l.Route);
    w.i32(l.SourceAttach.x());
    w.i32(l.SourceAttach.y());
    w.i32(l.TargetAttach.x());
    w.i32(l.TargetAttach.y());
    w.u8(quint8(l.SourceSide));
    w.u8(quint8(l.TargetSide));
    w.extended(l.EndAngle());
    w.lengthAndBytes(l.Text().toUtf8());
}

// Reads what writeRoutePart wrote, field by field. Route and attach points are assigned directly
// here; ReadStream hands the route to SetRoute once the links are resolved.
void readRoutePart(Reader& r, TgraphNewLink& l)
{
    l.Route = readPoints(r);
    const int sx = readCoordinate(r), sy = readCoordinate(r);
    const int tx = readCoordinate(r), ty = readCoordinate(r);
    l.SourceAttach = QPoint(sx, sy);
    l.TargetAttach = QPoint(tx, ty);
    // The mask keeps a side within 0 to 3 whatever the byte holds; 6 becomes 2, for example.
    l.SourceSide = r.u8() & 3;
    l.TargetSide = r.u8() & 3;
    // The value is dropped, but it must still be read to reach the text behind it.
    r.extended(); // the end angle follows from the route
    const QString text = QString::fromUtf8(r.lengthAndBytes());
    // A text that the link already has by now wins over the one stored here.
    if (l.Text().isEmpty()) l.SetText(text);
}

// The parts after the holder that only some classes have.
void writeClassPart(Writer& w, const TGraphObject& o)
{
    if (auto* c = dynamic_cast<const TClassNode*>(&o)) {
        writeShortField(w, c->FirstText);
        writeShortField(w, c->Title);
    } else if (auto* cl = dynamic_cast<const TGraphClassLink*>(&o)) {
        writeShortField(w, cl->Text1);
        writeShortField(w, cl->Text2);
    } else if (auto* m = dynamic_cast<const TgraphMultiLink*>(&o)) {
        writePoints(w, m->Points);
    }
}

// Must test the same classes in the same order as writeClassPart, or the two would disagree about
// which fields follow. A class not named here has no such part and reads nothing.
void readClassPart(Reader& r, TGraphObject& o)
{
    if (auto* c = dynamic_cast<TClassNode*>(&o)) {
        c->FirstText = readShortField(r);
        c->Title = readShortField(r);
    } else if (auto* cl = dynamic_cast<TGraphClassLink*>(&o)) {
        cl->Text1 = readShortField(r);
        cl->Text2 = readShortField(r);
    } else if (auto* m = dynamic_cast<TgraphMultiLink*>(&o)) {
        m->Points = readPoints(r);
        // The points were replaced directly, so whatever depends on them is brought up to date
        // here.
        m->Reroute();
    }
}

// Holds a band until the whole stream has proved readable, so that a later error leaves the
// diagram's bands alone.
struct BandRecord {
    int value = 0;
    quint32 color = 0;
    QString caption;
    int height = 0;
};

} // namespace

void TDiagram::WriteObjects(QIODevice& stream, bool selectedOnly, bool withBands)
{
    stream.write(WriteObjects(selectedOnly, withBands));
}

QByteArray TDiagram::WriteObjects(bool selectedOnly, bool withBands)
{
    QByteArray out;
    Writer w(out);
    const QVector<TGraphObject*> objects = (selectedOnly ? SelectedObjects : ObjectList).items();
    w.i32(qint32(objects.size()));
    for (TGraphObject* o : objects) {
        w.lengthAndBytes(o->ClassName().toLatin1() + '\0');
        const TGraphObjectState before = o->State();
        // The holder and route parts are written in the saving state. The object's own state is
        // put back before the class part.
        o->fState = stSaving;
        w.bytes(writeHolder(*o));
        if (auto* n = dynamic_cast<const TgraphNewLink*>(o)) writeRoutePart(w, *n);
        o->fState = before;
        writeClassPart(w, *o);
    }
    // Without bands a count of 0 is still written, as the reader expects one; the offset, colour
    // and switches follow either way.
    w.i32(withBands ? qint32(fBands.size()) : 0);
    if (withBands)
        for (const TGraphBand* b : fBands) {
            w.i32(b->Value);
            w.i32(qint32(colorToBGR(b->Color)));
            w.lengthAndBytes(b->Caption.toUtf8());
            w.i32(b->Height);
        }
    w.i32(fBandOffset);
    w.i32(qint32(colorToBGR(fColor)));
    w.u8(fShowProgress);
    w.u8(fUseAlternateBrush);
    w.u8(fShowHiddenObjects);
    w.u8(fShowBullets);
    return out;
}

bool TDiagram::ReadObjects(QIODevice& stream)
{
    // The device may already stand past its beginning, so the final position is counted from here.
    // After a failure the stream returns to this point.
    const qint64 start = stream.pos();
    const QByteArray data = stream.readAll();
    qsizetype consumed = 0;
    const bool ok = ReadStream(data, consumed);
    // Leave a seekable stream just after the diagram, for whatever the caller keeps behind it.
    if (!stream.isSequential()) stream.seek(start + (ok ? consumed : 0));
    return ok;
}

bool TDiagram::ReadObjects(const QByteArray& data)
{
    qsizetype consumed = 0;
    return ReadStream(data, consumed);
}

// Objects are read into the diagram as they come; bands and settings are taken only once the
// whole stream has been read. A malformed stream removes what it added and changes nothing else.
bool TDiagram::ReadStream(const QByteArray& data, qsizetype& consumed)
{
    BeginUpdate();
    ++fSuppressEvents;
    // New objects go behind the existing ones, so an index of firstNew or more marks what this
    // call added. The later passes and the rollback rely on it.
    const int firstNew = ObjectList.Count();
    const bool wasModified = Modified;
    const int pendingBefore = fPendingFlags;
    bool ok = true;
    try {
        Reader r(data);
        const qint32 n = r.count(kMinObjectRecord);
        // Routes as they were drawn: resolving a link routes it afresh.
        QHash<TGraphObject*, QVector<tLinkpoint>> routes;
        for (qint32 i = 0; i < n; ++i) {
            const QByteArray name = r.lengthAndBytes();
            const qsizetype end = name.indexOf('\0');
            TGraphObject* o = CreateObject(QString::fromLatin1(end < 0 ? name : name.left(end)));
            if (!o) throw StreamError("an unknown class");
            o->SetState(stLoading);
            const int streamId = readHolder(r, *o);
            // OldID keeps the number used inside the stream, while ID gets one for this diagram,
            // where the stream's number may already be taken.
            o->OldID = streamId;
            o->ID = NextFreeID(streamId);
            if (auto* l = dynamic_cast<TgraphNewLink*>(o)) {
                readRoutePart(r, *l);
                routes.insert(o, l->Route);
            }
            o->SetState(stReady);
            readClassPart(r, *o);
        }
        const qint32 bandCount = r.count(kMinBandRecord);
        QVector<BandRecord> bands;
        // Counts the bands already present as well, since the new ones are added to them. The sum
        // is 64 bits wide, so adding 32-bit heights cannot wrap before the check below.
        qint64 extent = qint64(fBandOffset);
        for (const TGraphBand* b : fBands)
            extent += b->Height;
        for (qint32 i = 0; i < bandCount; ++i) {
            BandRecord b;
            b.value = r.i32();
            b.color = quint32(r.i32());
            b.caption = QString::fromUtf8(r.lengthAndBytes());
            b.height = r.i32();
            extent += b.height;
            if (b.height < 0 || extent > kMaxBandExtent) throw StreamError("a band out of range");
            bands.append(b);
        }
        const qint32 offset = r.i32();
        if (offset > kMaxStreamCoordinate) throw StreamError("a band offset out of range");
        const qint32 color = r.i32();
        bool switches[4];
        for (bool& s : switches)
            s = r.u8() != 0;
        // Parsing ends here. What follows works on data already read, so bands and settings are
        // untouched if the stream was malformed.
        consumed = r.pos();

        // All new objects are remapped before the first is resolved. The index is checked again on
        // each turn because the list may become shorter during the loop.
        for (int i = ObjectList.Count() - 1; i >= firstNew; --i)
            if (i < ObjectList.Count()) ObjectList.at(i)->RemapNodeIDs(firstNew);
        for (int i = ObjectList.Count() - 1; i >= firstNew; --i) {
            if (i >= ObjectList.Count()) continue;
            TGraphObject* o = ObjectList.at(i);
            // An object that cannot be resolved is dropped, and the read still counts as a
            // success.
            if (o->Resolve())
                o->OldID = 0;
            else
                o->Free();
        }
        // A link freed above is no longer in the list, so it is looked up before its pointer is
        // used.
        for (auto it = routes.cbegin(); it != routes.cend(); ++it)
            if (ObjectList.IndexOf(it.key()) >= firstNew)
                static_cast<TgraphNewLink*>(it.key())->SetRoute(it.value());
        for (const BandRecord& b : bands) {
            TGraphBand* band = AddBand();
            band->Value = b.value;
            band->Color = colorFromBGR(b.color & 0xFFFFFF);
            band->Caption += b.caption;
            band->Height = b.height;
        }
        SetBandOffset(0);
        SetBandOffset(offset);
        // A stored colour of 0 or below leaves the present colour as it is.
        if (color > 0) SetColor(colorFromBGR(quint32(color)));
        SetShowProgress(switches[0]);
        SetUseAlternateBrush(switches[1]);
        SetShowHiddenObjects(switches[2]);
        SetShowBullets(switches[3]);
    } catch (const StreamError&) {
        ok = false;
        // Frees from the end until only the earlier objects remain, then puts back the modified
        // mark and pending flags that adding them may have changed.
        while (ObjectList.Count() > firstNew)
            ObjectList.at(ObjectList.Count() - 1)->Free();
        Modified = wasModified;
        fPendingFlags = pendingBefore;
    }
    --fSuppressEvents;
    EndUpdate();
    return ok;
}

QString TDiagram::ClipboardFormat()
{
    return QStringLiteral("Diagram Graph Format");
}

// The name under which Qt registers a clipboard format of that name with the platform.
QString TDiagram::ClipboardMimeType()
{
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(ClipboardFormat());
}

// Copies without bands, though the offset, colour and switches still go along. The clipboard takes
// ownership of the mime data.
void TDiagram::CopyToClipboard(bool selectedOnly)
{
    auto* mime = new QMimeData;
    mime->setData(ClipboardMimeType(), WriteObjects(selectedOnly, false));
    QApplication::clipboard()->setMimeData(mime);
}

// Writes the holder alone, without the class name, route or class part that WriteObjects adds, so
// ReadObjects cannot read the result.
void TGraphObject::SaveToStream(QIODevice& stream) const
{
    stream.write(writeHolder(*this));
}

void TGraphObject::SaveAsText(QIODevice& stream) const
{
    stream.write(holderAsText(writeHolder(*this, ClassName().toLatin1())));
}

} // namespace diagram
