/*
 * Exports rows of a database table as binary records whose fields and column mapping are
 * themselves read from the database. ExportTableToDat builds the query, drops the rows of other
 * regions and hands each kept row to WriteExportRecord, which walks the fields in layout order and
 * fills each from a counter, a fixed value, a query of its own or a mapped column. WriteTypedField
 * then picks the writer for the field's type. A value that cannot be converted travels as
 * ExportValueError to the field loop, which writes zero bytes and adds a line to the context's
 * problems, so one bad value does not end the run.
 */
#include "exchange/files/export_fields.h"

#include "core/abort.h"
#include "core/region_scope.h"
#include "db/catalogue.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/read_only.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "exchange/files/import_fields.h"
#include "exchange/files/import_maps.h"
#include "exchange/files/iran_system.h"
#include "platform/codepage.h"
#include "platform/jalali.h"
#include "platform/private_files.h"
#include "server/common/secret_data.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <optional>

namespace exchange
{

namespace
{

// Seconds an export query may run.
constexpr int kExportQuerySeconds = 300;

// Keeps the low `bytes` bytes, lowest first. Negative numbers arrive cast to quint64 and so come
// out in two's complement: -2 in two bytes is FE FF.
void appendLittleEndian(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

QString textOf(const QVariant& value)
{
    if (value.isNull()) return {};
    // QVariant would turn a bool into "true" or "false", which has no digits for a packed field.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

// The column's integer: 0 for null, a number rounded to the nearest.
qint64 integerOf(const QVariant& value)
{
    if (value.isNull()) return 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return qRound64(value.toDouble());
    case QMetaType::QString:
    // Text skips the direct conversion and is parsed below, where it is trimmed and may hold a
    // fraction.
    case QMetaType::QByteArray:
        break;
    default: {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (ok) return n;
    }
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    // Tried as a whole number first because a double holds integers exactly only up to 2^53; the
    // double parse then serves text such as "12.6", which becomes 13.
    const qint64 n = text.toLongLong(&ok);
    if (ok) return n;
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d)) return qRound64(d);
    throw ExportValueError{text};
}

// Null and blank text count as 0, as in integerOf; other text that is no number throws, and the
// caller blanks the field.
double doubleOf(const QVariant& value)
{
    if (value.isNull()) return 0;
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok) throw ExportValueError{text};
    return d;
}

// The day of a "yyyy-MM-dd..." text as the database writes dates (the day of its own
// writing, whatever follows); nullopt for any other text.
std::optional<QDate> isoDayOf(QStringView text)
{
    // Taking the day straight from the text avoids a time zone shift: "2024-03-20 23:30:00+03:30"
    // stays 2024-03-20.
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-') return std::nullopt;
    if (text.size() > 10) {
        // "24:00" is the next day's midnight: left to the full parse.
        if (text[10] != u'T' && text[10] != u' ') return std::nullopt;
        if (text.size() >= 13 && text[11] == u'2' && text[12] == u'4') return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int widths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < widths[p]; ++i) {
            const QChar c = text[starts[p] + i];
            // Only ASCII digits pass; anything else goes back to the caller's slower parses.
            if (c < u'0' || c > u'9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c.unicode() - u'0');
        }
    const QDate d(parts[0], parts[1], parts[2]);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// The day of a date column; nullopt for null. Text that is no date throws.
std::optional<QDate> dateOf(const QVariant& value)
{
    if (value.isNull()) return std::nullopt;
    if (value.typeId() == QMetaType::QDate) return value.toDate();
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date();
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (const std::optional<QDate> day = isoDayOf(text)) return day;
    // Each parse gives an invalid date when the text does not fit, so the forms are tried in turn,
    // ending with the slashed one; only when the last fails too is the value reported.
    QDate d = QDateTime::fromString(text, Qt::ISODateWithMs).date();
    if (!d.isValid()) d = QDateTime::fromString(text, Qt::ISODate).date();
    if (!d.isValid()) d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) d = QDate::fromString(text.left(10), QStringLiteral("yyyy/MM/dd"));
    if (!d.isValid()) throw ExportValueError{text};
    return d;
}

// The Jalali day of a date column, from the date's own numbers; nullopt for null and for a
// year outside 1300-2500 (no Jalali day of the conversion).
std::optional<JalaliDate> jalaliOf(const QVariant& value)
{
    const std::optional<QDate> d = dateOf(value);
    if (!d || d->year() < 1300 || d->year() > 2500) return std::nullopt;
    return dateToJalali(*d);
}

// Two decimal digits in one byte, the first in the high four bits.
char packedPair(int value)
{
    return char(((value / 10 % 10) << 4) | (value % 10));
}

// Packs the last 2 * ElementLength characters, two to a byte. With three bytes, "12345" is padded
// to "012345" and gives 01 23 45, while "1234567" loses its first digit and gives 23 45 67.
void appendPackedDigits(const TExportField& f, QByteArray& out, QString digits)
{
    const int width = 2 * qMax(f.ElementLength, 0);
    if (digits.size() < width) digits.prepend(QString(width - digits.size(), u'0'));
    digits = digits.right(width);
    const auto digit = [&](int i) {
        const QChar c = digits.at(i);
        // A character that is no ASCII digit keeps its place as 0: "12-34" in three bytes gives 01
        // 20 34.
        return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : 0;
    };
    for (int i = 0; i < width; i += 2)
        out += char((digit(i) << 4) | digit(i + 1));
}

// A query text with every @CODE@ and @REGIONID@ (bare or between single quotes) as a bound
// value.
QString bindMarkers(const QString& query, const QVariant& key, int regionId, QVariantList& params)
{
    // The quoted form comes first so that the quotes are replaced along with the marker; a
    // question mark left between quotes would be plain text to the database, not a parameter.
    static const QRegularExpression marker(QStringLiteral("'@(CODE|REGIONID)@'|@(CODE|REGIONID)@"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString sql;
    qsizetype from = 0;
    for (auto it = marker.globalMatch(query); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        sql += query.mid(from, m.capturedStart(0) - from) + u'?';
        // Values are added in the order of their markers, since the placeholders are matched by
        // position: "x = '@CODE@' AND r = @REGIONID@" becomes "x = ? AND r = ?" with the key and
        // then the region.
        params << (name.compare(QLatin1String("CODE"), Qt::CaseInsensitive) == 0
                       ? key
                       : QVariant(regionId));
        from = m.capturedEnd(0);
    }
    return sql + query.mid(from);
}

db::Rows readOnlyRows(db::Connection& a, const QString& sql, const QVariantList& params = {})
{
    return db::readOnlyQuery(a, sql, params, kExportQuerySeconds * 1000);
}

// A key that reads as a whole number is bound as a number, any other as text: " 12 " gives 12,
// "A12" stays as it is.
QVariant boundKey(const QString& keyText)
{
    bool numeric = false;
    const qint64 n = keyText.trimmed().toLongLong(&numeric);
    return numeric ? QVariant(n) : QVariant(keyText);
}

// Without a key the record is named by its position, counted from 1 while `row` counts from 0.
QString recordName(const QString& key, int row)
{
    return key.isEmpty()
               ? QStringLiteral(" در  اجراي سيستم خطا رخ داد رکورد شماره : %1").arg(row + 1)
               : QStringLiteral(" در  اجراي سيستم خطا رخ داد رکورد : ") + key;
}

// A character as the report shows it: invisible ones by name or code.
QString shownChar(QChar c)
{
    // Tested before isPrint, which is false for this character too and would show it as U+200C.
    if (c == u'\u200C') return QStringLiteral("نيم فاصله");
    if (!c.isPrint())
        return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("«%1»").arg(c);
}

// What a text field cannot write of its value exactly, as a line of the report; empty when
// the value is written exactly.
QString textLossText(const TExportField& f, const QVariant& value)
{
    if (f.ex_datatype != exportText || value.isNull()) return {};
    const QString whole = textOf(value);
    const int width = qMax(f.ElementLength, 0);
    QStringList parts;
    // Only the part that fits the field is checked for lost or changed characters; what lies
    // beyond it is reported as cut off further down.
    const TextLoss loss = textLoss(QStringView(whole).left(width), f.convertdata);
    if (!loss.lost.isEmpty()) {
        QStringList lost;
        for (const QChar c : loss.lost)
            lost << shownChar(c);
        parts << QStringLiteral("نويسه %1 نوشته نشد").arg(lost.join(QStringLiteral("، ")));
    }
    for (const auto& [c, back] : loss.changed)
        parts << QStringLiteral("%1 به صورت «%2» نوشته شد").arg(shownChar(c), back);
    // Trailing blanks beyond the width are no loss, so a value padded with spaces in the database
    // raises no line.
    if (!QStringView(whole).mid(width).trimmed().isEmpty())
        parts << QStringLiteral("پس از %1 نويسه بريده شد").arg(width);
    if (parts.isEmpty()) return {};
    return QStringLiteral("«%1» دقيق نوشته نشد: ").arg(whole) + parts.join(QStringLiteral("؛ "));
}

} // namespace

// `length` covers the whole array: 12 bytes with an arrlen of 4 make elements of 3 bytes. An
// arrlen of 0 or 1 leaves the full length to the one element.
TExportField exportField(int type, int length, bool convert, int arrlen)
{
    TExportField f;
    f.ex_datatype = type;
    f.length = length;
    f.arrlen = arrlen;
    f.ElementLength = arrlen >= 2 ? length / arrlen : length;
    f.convertdata = convert;
    return f;
}

// layoutFieldRows also fills pkfieldname. The fields keep the order of the returned rows, and that
// order is the order of the bytes in a record.
TExportFieldList::TExportFieldList(db::Connection& a, qint64 schemaId)
{
    const db::Rows rows = layoutFieldRows(a, schemaId, &pkfieldname);
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        TExportField f = exportField(int(r.integer(QStringLiteral("ex_datatype"))),
                                     int(r.integer(QStringLiteral("length"))),
                                     r.integer(QStringLiteral("convertdata")) != 0,
                                     int(r.integer(QStringLiteral("arrlen"))));
        f.seq = int(r.integer(QStringLiteral("seq")));
        f.id = r.integer(QStringLiteral("id"));
        f.name = r.text(QStringLiteral("name"));
        f.formula = r.text(QStringLiteral("formula"));
        f.weak_table_name = r.text(QStringLiteral("weak_table_name"));
        fields.append(f);
    }
}

// The filler for null, unmapped and unconvertible values. It goes by ElementLength, whereas the
// number and date writers have fixed sizes, so the layout's lengths must agree with those sizes
// for the following fields to keep their offsets.
void WriteBlankField(const TExportField& f, QByteArray& out)
{
    out.append(qMax(f.ElementLength, 0), '\0');
}

void WriteTextField(const TExportField& f, QByteArray& out, const QVariant& value)
{
    const int width = qMax(f.ElementLength, 0);
    const QString text = textOf(value).left(width);
    QByteArray bytes =
        f.convertdata ? textToIranSystem(text) : platform::toWindows1256BestFit(text);
    // Holds the field to its width should the conversion give more bytes than characters, and
    // keeps the padding count below from going negative. The blanks go in front: three bytes in a
    // width of five follow two spaces.
    bytes.truncate(width);
    out.append(width - bytes.size(), ' ');
    out += bytes;
}

void WritePackedField(const TExportField& f, QByteArray& out, const QVariant& value)
{
    appendPackedDigits(f, out, textOf(value));
}

void WritePackedNumber(const TExportField& f, QByteArray& out, qint64 value)
{
    appendPackedDigits(f, out, QString::number(value));
}

// One byte whatever the field's length says, with higher bits dropped: 300 is written as 44. The
// word and long writers do the same with two and four bytes.
void WriteByteField(const TExportField&, QByteArray& out, const QVariant& value)
{
    appendLittleEndian(out, quint64(integerOf(value)), 1);
}

void WriteWordField(const TExportField&, QByteArray& out, const QVariant& value)
{
    appendLittleEndian(out, quint64(integerOf(value)), 2);
}

void WriteLongField(const TExportField&, QByteArray& out, const QVariant& value)
{
    appendLittleEndian(out, quint64(integerOf(value)), 4);
}

void WriteFloatField(const TExportField&, QByteArray& out, const QVariant& value)
{
    const float single = float(doubleOf(value));
    quint32 bits = 0;
    // Copies the bit pattern of the single-precision value, so that the byte order of the file
    // does not depend on the machine: 1.0 is 0x3F800000 and gives 00 00 80 3F.
    std::memcpy(&bits, &single, sizeof bits);
    appendLittleEndian(out, bits, 4);
}

void WriteLongDate(const TExportField&, QByteArray& out, const QVariant& value)
{
    const std::optional<JalaliDate> j = jalaliOf(value);
    qint64 number = 0;
    // The century is dropped: 1403/01/05 becomes 3 * 10000 + 1 * 100 + 5 = 30105. A null date, or
    // one without a Jalali day, stays 0.
    if (j && j->year >= 1000 && j->year <= 9999)
        number = (j->year % 100) * 10000 + j->month * 100 + j->day;
    appendLittleEndian(out, quint64(number), 4);
}

void WritePackedDate(const TExportField& f, QByteArray& out, const QVariant& value)
{
    const std::optional<JalaliDate> j = jalaliOf(value);
    // A day outside Jalali 1300 to 1500 is left blank, because the two year digits written below
    // cannot tell the century.
    if (!j || j->year < 1300 || j->year > 1500 || j->month < 1 || j->month > 12 || j->day < 1 ||
        j->day > jalaliMonthLength(j->year, j->month)) {
        WriteBlankField(f, out);
        return;
    }
    // Three bytes, one each for year, month and day: 1403/12/30 gives 03 12 30.
    out += packedPair(j->year % 100);
    out += packedPair(j->month);
    out += packedPair(j->day);
}

// Signed and unsigned types share a writer because their low bytes are the same in two's
// complement. Each writer converts its value before appending, so when one throws, `out` is
// unchanged and the caller can put a blank in the field's place.
void WriteTypedField(const TExportField& f, QByteArray& out, const QVariant& value)
{
    switch (f.ex_datatype) {
    case exportText:
        return WriteTextField(f, out, value);
    case exportPacked:
        return WritePackedField(f, out, value);
    case exportCharNumber:
    case exportByte:
    case exportUnsignedChar:
        return WriteByteField(f, out, value);
    case exportInt:
    case exportUnsignedInt:
        return WriteWordField(f, out, value);
    case exportLong:
    case exportUnsignedLong:
        return WriteLongField(f, out, value);
    case exportLongDate:
        return WriteLongDate(f, out, value);
    case exportPackedDate:
        return WritePackedDate(f, out, value);
    case exportFloat:
        return WriteFloatField(f, out, value);
    }
}

// Fills an array field from its own query, whose text is held in weak_table_name. Element k takes
// the first column of row k: with an arrlen of 4 and two rows come two values and two blanks, and
// rows beyond the array are ignored.
void WriteExportField(ExportContext& context, const TExportField& f, QByteArray& out,
                      const QString& keyText)
{
    db::Rows rows;
    try {
        QVariantList params;
        const QString sql =
            bindMarkers(f.weak_table_name, boundKey(keyText), context.regionId, params);
        rows = readOnlyRows(context.a, sql, params);
    } catch (const db::DbError& e) {
        // `rows` stays empty after a failed query, so the loop below still writes the blanks of
        // the array and the later fields keep their places.
        context.problems << recordName(keyText, -1) + QStringLiteral(" (%1): ").arg(f.name) +
                                e.text();
    }
    for (int k = 0; k < qMax(f.arrlen, 1); ++k) {
        const QVariant value =
            k < rows.size() && !rows.columns.isEmpty() ? rows.value(k, 0) : QVariant();
        if (value.isNull()) {
            WriteBlankField(f, out);
            continue;
        }
        try {
            WriteTypedField(f, out, value);
            const QString loss = textLossText(f, value);
            if (!loss.isEmpty())
                context.problems << recordName(keyText, -1) +
                                        QStringLiteral(" (%1): %2").arg(f.name, loss);
        } catch (const ExportValueError& e) {
            WriteBlankField(f, out);
            context.problems << recordName(keyText, -1) +
                                    QStringLiteral(" (%1): %2").arg(f.name, e.text);
        }
    }
}

// Appends one record, one field after another. The order of the tests matters: the counter and the
// new-person field are settled first, then arrays, and only the remaining fields look for a mapped
// column.
void WriteExportRecord(ExportContext& context, TExportFieldList& fields, const TImportMapList& maps,
                       QByteArray& out, qint64 newPerson, bool formTwoMap, const db::Rows& rows,
                       int row)
{
    const QString key =
        fields.pkfieldname.isEmpty() ? QString() : rows.value(row, fields.pkfieldname).toString();
    for (const TExportField& f : std::as_const(fields.fields)) {
        if (formTwoMap && f.id == kPersonCounterFieldId) {
            const qint64 person = integerOf(rows.value(row, QStringLiteral("f_cod")));
            // Only the previous row's person is remembered, so the rows of a person must be
            // adjacent: codes 7, 7, 9 give 1, 2, 1. The test on the counter keeps the first record
            // from matching the starting value of lastPersonCode.
            if (person == fields.lastPersonCode && fields.counter > 0) {
                ++fields.counter;
            } else {
                fields.counter = 1;
                fields.lastPersonCode = person;
            }
            WriteByteField(f, out, fields.counter);
            continue;
        }
        // Zero turns this off, and the field is then treated like any other.
        if (newPerson != 0 && f.id == kNewPersonFieldId) {
            WriteByteField(f, out, newPerson);
            continue;
        }
        if (f.arrlen > 0) {
            WriteExportField(context, f, out, key);
            continue;
        }
        int column = -1;
        for (const TImportMap& m : maps.maps)
            if (!m.IsSequence && m.SchemaField == f.id) {
                // The first map of the field that is no sequence decides. If its column is not in
                // the result, the index is negative and the field is written blank without a
                // report.
                column = rows.columnIndex(m.field_name);
                break;
            }
        if (column < 0) {
            WriteBlankField(f, out);
            continue;
        }
        try {
            const QVariant value = rows.value(row, column);
            WriteTypedField(f, out, value);
            const QString loss = textLossText(f, value);
            if (!loss.isEmpty())
                context.problems << recordName(key, row) +
                                        QStringLiteral(" (%1): %2").arg(f.name, loss);
        } catch (const ExportValueError& e) {
            WriteBlankField(f, out);
            context.problems << recordName(key, row) +
                                    QStringLiteral(" (%1): %2").arg(f.name, e.text);
        }
    }
}

// Runs in a fixed order: load the map, refuse a secret table, build and run the query, choose the
// rows, and only then create the file. An Abort from any of the earlier steps therefore leaves an
// existing file as it was.
ExportResult ExportTableToDat(db::Connection& a, int regionId, qint64 mapId, const QString& extra,
                              const QString& fileName, int keepToRegion,
                              const std::function<void(int, int)>& progress, bool showsSecrets)
{
    const db::Rows map = a.query(
        QStringLiteral("SELECT m.schema_id, m.condition, t.table_name FROM al_import_maps m "
                       "JOIN al_tables t ON t.id = m.table_id WHERE m.id = ?"),
        {mapId});
    // The inner join gives no row when either the map or its table is missing, hence the one
    // message for both.
    if (map.isEmpty()) throw Abort(QStringLiteral("نگاشت خروجي يا جدول آن پيدا نشد"));
    const QString table = map.value(0, QStringLiteral("table_name")).toString().trimmed();
    const QString condition = map.value(0, QStringLiteral("condition")).toString().trimmed();
    TExportFieldList fields(a, map.value(0, QStringLiteral("schema_id")).toLongLong());
    const TImportMapList maps(a, true, TImportFieldList(), mapId);

    if (!showsSecrets && server::isSecretTable(table))
        throw Abort(
            QStringLiteral("داده هاي جدول %1 فقط براي مدير سيستم قابل خروجي است").arg(table));
    QString columns = QStringLiteral("*");
    if (!showsSecrets) {
        // A secret column is read as a blank.
        QStringList named;
        bool secret = false;
        for (const db::CatalogueColumn& c : db::catalogueColumns(a, table)) {
            const QString name = a.dialect().quoteIdentifier(c.name);
            if (server::isSecretColumn(table, c.name)) {
                secret = true;
                // The alias keeps the column's name in the result, so WriteExportRecord still
                // finds the mapped column and writes a null as a blank.
                named << QStringLiteral("NULL AS ") + name;
            } else {
                named << name;
            }
        }
        // Without a secret column the star stays and the list of names is not used.
        if (secret) columns = named.join(QStringLiteral(", "));
    }
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") +
                  a.dialect().quoteIdentifier(table);
    QVariantList params;
    const server::SecretRows secretRows = server::secretRowsOf(table);
    if (!showsSecrets && !secretRows.column.isEmpty()) {
        // The secret rows stay out whatever the stored condition says.
        sql += QStringLiteral(" WHERE ") +
               server::publicRowsCondition(table, a.dialect().quoteIdentifier(secretRows.column));
        for (const QString& v : secretRows.values)
            params << v;
        // The brackets hold the stored text together: with a condition "x OR y", the OR would
        // otherwise let rows past the secret-row test before it. `extra` is bracketed for the same
        // reason.
        if (!condition.isEmpty())
            sql += QStringLiteral(" AND (") + condition + QStringLiteral("\n)");
        if (!extra.trimmed().isEmpty())
            sql += QStringLiteral(" AND (") + extra + QStringLiteral("\n)");
    } else if (!condition.isEmpty()) {
        // A line break after each stored text ends a trailing comment there.
        sql += QStringLiteral(" WHERE ") + condition + u'\n';
        if (!extra.trimmed().isEmpty())
            sql += QStringLiteral(" AND (") + extra + QStringLiteral("\n)");
    } else if (!extra.trimmed().isEmpty()) {
        sql += QStringLiteral(" WHERE (") + extra + QStringLiteral("\n)");
    }
    // The person counter compares each row with the one before, so this map needs its rows sorted
    // by f_cod; id settles the order within a person.
    const bool formTwo = mapId == kFormTwoMapId;
    if (formTwo)
        sql += QStringLiteral(" ORDER BY f_cod, id");
    else if (table.compare(QLatin1String("p_master_1"), Qt::CaseInsensitive) == 0)
        sql += QStringLiteral(" ORDER BY f_cod");
    db::Rows rows;
    try {
        rows = readOnlyRows(a, sql, params);
    } catch (const db::DbError& e) {
        throw Abort(QStringLiteral("داده هاي جدول %1 خوانده نشد").arg(table) + u'\n' + e.text());
    }
    // The rows of other regions are dropped as they are read, whatever the stored condition says.
    const foundation::RegionRows region(a, table, keepToRegion);
    QList<int> kept;
    // When the table is limited to a region but the result lacks the region column, the index is
    // -1 and no row is kept.
    const int regionColumn = region.limited() ? rows.columnIndex(region.column()) : -1;
    for (int r = 0; r < rows.size(); ++r)
        if (!region.limited() || (regionColumn >= 0 && region.holds(rows.value(r, regionColumn))))
            kept << r;

    QFile file(fileName);
    if (!platform::makePrivateFile(fileName) ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Abort(QStringLiteral("فايل %1 ساخته نشد").arg(fileName));
    ExportContext context{a, regionId, {}};
    ExportResult result;
    result.emptyFormTwo = formTwo && kept.isEmpty();
    QByteArray record;
    for (int k = 0; k < kept.size(); ++k) {
        record.clear();
        // `kept[k]` is the row's index in the full result, so a record named by number in the
        // problems is counted before other regions' rows are dropped.
        WriteExportRecord(context, fields, maps, record, 2, formTwo, rows, kept[k]);
        // A short write ends the run, since records after a broken one would no longer start at a
        // multiple of the record length. The message gives the number of whole records written
        // before it.
        if (file.write(record) != record.size()) {
            context.problems << QStringLiteral("نوشتن فايل %1 پس از %2 رکورد متوقف شد")
                                    .arg(fileName)
                                    .arg(result.records);
            break;
        }
        ++result.records;
        if (progress) progress(k + 1, int(kept.size()));
    }
    // QFile buffers its writes, so a full disk may show only here, after each write has seemed to
    // succeed.
    if (!file.flush() && result.records > 0)
        context.problems << QStringLiteral("نوشتن فايل %1 کامل نشد").arg(fileName);
    file.close();
    result.problems = context.problems;
    return result;
}

} // namespace exchange
