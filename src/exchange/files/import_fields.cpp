/*
 * Decodes the fields of fixed-length import records into text, numbers, booleans and dates. A
 * layout loaded from the database gives the field order and lengths, and SetRecordOffsets() turns
 * these into file positions, which must be done for a record before the device readers are used on
 * it. Those readers fetch the raw bytes and pass them to the overloads on byte views, where the
 * decoding happens. Packed fields go through a formula compiled once per thread, and its text
 * result is parsed further. Text that is no number or date gives 0 or an invalid QDate.
 * ReadArrayFields() cuts repeated fields into elements and stores them in their own tables.
 */
#include "exchange/files/import_fields.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "exchange/files/iran_system.h"
#include "expr/expression_parser.h"
#include "platform/codepage.h"
#include "platform/jalali.h"

#include <QIODevice>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace exchange
{

namespace
{

// A failed seek gives no bytes and a file that ends early gives fewer than `count`; the number
// decoders fill the rest with zeros.
QByteArray readBytes(const TImportField& f, QIODevice& file, int count)
{
    if (count <= 0 || !file.seek(f.FileOffset)) return {};
    return file.read(count);
}

// The first `width` bytes of the field (fewer for a shorter field) in the low bytes of a
// zero-filled little-endian value.
template <class T> T numberOf(const TImportField& f, QByteArrayView bytes)
{
    // Only the bytes present are copied, without sign extension. A two-byte field holding 34 12
    // (hex) becomes 34 12 00 00, which is 4660, and FF FF becomes 65535, not -1. A negative length
    // counts as 0.
    const qsizetype count =
        qBound(qsizetype(0), qMin(qsizetype(f.length), qsizetype(sizeof(T))), bytes.size());
    unsigned char raw[sizeof(T)] = {};
    if (count > 0) std::memcpy(raw, bytes.data(), size_t(count));
    return qFromLittleEndian<T>(raw);
}

qint32 integerOf(const TImportField& f, QByteArrayView bytes)
{
    return numberOf<qint32>(f, bytes);
}

double doubleOf(const TImportField& f, QByteArrayView bytes)
{
    // The eight bytes are taken as the bit pattern of a double; no numeric conversion takes place.
    return std::bit_cast<double>(numberOf<quint64>(f, bytes));
}

QString formulaResult(const TImportField& f, QByteArrayView bytes)
{
    // One evaluator per formula text and thread, compiled once: an import decodes the same
    // packed fields in every record.
    struct Compiled {
        // The parser is given the address of `input` once and reads each record's bytes through
        // it. A Compiled must therefore not move, which is why the cache holds it by pointer.
        TExpressionParser parser;
        QByteArray input;
        int index = -1;
    };
    // Each thread has its own cache and parsers, so no lock is needed. `lastFormula` and `last`
    // point into the cache; a rehash of the map leaves its keys where they are.
    thread_local std::unordered_map<QString, std::unique_ptr<Compiled>> cache;
    thread_local const QString* lastFormula = nullptr;
    thread_local Compiled* last = nullptr;
    // The same field's formula comes again record after record: its text is compared first.
    if (!last || !lastFormula || *lastFormula != f.formula) {
        auto it = cache.find(f.formula);
        if (it == cache.end()) {
            // The whole cache is dropped when a new formula arrives and 65 are already held. This
            // comes before the new entry goes in, and `last` and `lastFormula` dangle until they
            // are set again below, so nothing in between may read them.
            if (cache.size() > 64) cache.clear();
            auto compiled = std::make_unique<Compiled>();
            compiled->parser.AddStringVariable(QStringLiteral("InputStr"), &compiled->input);
            try {
                compiled->index = compiled->parser.CompileExpression(f.formula);
            } catch (const std::exception&) {
                // A formula that does not compile is cached too, with index -1. It then yields "0"
                // for each record without being compiled again.
                compiled->index = -1;
            }
            it = cache.emplace(f.formula, std::move(compiled)).first;
        }
        lastFormula = &it->first;
        last = it->second.get();
    }
    Compiled& c = *last;
    if (c.index < 0) return QStringLiteral("0");
    c.input = bytes.toByteArray();
    // A value that starts and ends with an apostrophe gets one more pair around it: 'AB' is passed
    // as ''AB''.
    if (c.input.startsWith('\'') && c.input.endsWith('\'')) c.input = '\'' + c.input + '\'';
    try {
        return c.parser.EvaluateAsText(c.index);
    } catch (const std::exception&) {
        // A record the formula cannot evaluate gives "0", like a formula that does not compile, so
        // the import goes on.
        return QStringLiteral("0");
    }
}

// A packed field's value as bytes: the raw bytes for the raw formula, else the result.
QByteArray formulaBytes(const TImportField& f, QByteArrayView bytes)
{
    // The "0" reads as zero or false in the number and boolean readers.
    if (f.ex_datatype != exPacked || f.formula.isEmpty()) return "0";
    if (f.formula == QLatin1String(kRawFormula)) return bytes.toByteArray();
    return platform::toWindows1256BestFit(formulaResult(f, bytes));
}

QByteArrayView blankTrimmed(QByteArrayView b)
{
    qsizetype first = 0;
    qsizetype last = b.size();
    // The cast matters where char is signed: Windows-1256 letters from 0x80 up would be negative
    // and be trimmed as blanks. Zero bytes and other control characters do count as blanks.
    while (first < last && (uchar(b[first]) <= 0x20))
        ++first;
    while (last > first && (uchar(b[last - 1]) <= 0x20))
        --last;
    return b.sliced(first, last - first);
}

int currentJalaliYear()
{
    // Relies on the date text starting with a four-digit year.
    return TodayJalali().left(4).toInt();
}

// Sets `ok` to false for empty input or any character that is not a digit, and then returns 0. The
// length is not checked here: callers pass four digits at most, so the sum cannot overflow.
int digitsValue(QByteArrayView digits, bool* ok)
{
    *ok = !digits.isEmpty();
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') *ok = false;
        value = value * 10 + (c - '0');
    }
    return *ok ? value : 0;
}

QDate dateOf(int year, int yearDigits, int month, int day)
{
    // The number of digits written decides, not the value: "98" is expanded, while "0098" stays
    // year 98. The parts go into the QDate as they are, with no calendar conversion.
    if (yearDigits <= 2) year = expandTwoDigitYear(year, currentJalaliYear());
    return QDate(year, month, day);
}

// "yyyy/MM/dd", the way a date is typed: one or two digits for month and day, a year of
// two or four digits.
QDate parseSlashedDate(QByteArrayView text)
{
    const QByteArrayView t = blankTrimmed(text);
    const qsizetype slash1 = t.indexOf('/');
    const qsizetype slash2 = slash1 < 0 ? -1 : t.indexOf('/', slash1 + 1);
    // Exactly two slashes are accepted. In "98/7/5" they stand at 2 and 4, which gives the parts
    // "98", "7" and "5".
    if (slash2 < 0 || t.indexOf('/', slash2 + 1) >= 0) return {};
    const QByteArrayView parts[3] = {t.first(slash1), t.sliced(slash1 + 1, slash2 - slash1 - 1),
                                     t.sliced(slash2 + 1)};
    // A one-digit year passes and is expanded like a two-digit one; three digits are refused as
    // ambiguous. An empty part passes here but fails in digitsValue().
    if (parts[0].size() > 4 || parts[1].size() > 2 || parts[2].size() > 2 || parts[0].size() == 3)
        return {};
    bool ok[3];
    const int y = digitsValue(parts[0], &ok[0]);
    const int m = digitsValue(parts[1], &ok[1]);
    const int d = digitsValue(parts[2], &ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return {};
    return dateOf(y, int(parts[0].size()), m, d);
}

// "yyMMdd" or "yyyyMMdd" digits.
QDate parsePackedDigits(QByteArrayView text)
{
    // What remains after two digits each for month and day is the year: "14020315" gives 1402, 03,
    // 15, and "980315" gives 98, 03, 15. Blanks are not trimmed, so a padded text fails the digit
    // check.
    const int yearDigits = int(text.size()) - 4;
    if (yearDigits != 2 && yearDigits != 4) return {};
    bool ok[3];
    const int y = digitsValue(text.first(yearDigits), &ok[0]);
    const int m = digitsValue(text.sliced(yearDigits, 2), &ok[1]);
    const int d = digitsValue(text.last(2), &ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return {};
    return dateOf(y, yearDigits, m, d);
}

QString dateText(const QDate& d)
{
    return d.isValid() ? QStringLiteral("%1/%2/%3")
                             .arg(d.year(), 4, 10, QLatin1Char('0'))
                             .arg(d.month(), 2, 10, QLatin1Char('0'))
                             .arg(d.day(), 2, 10, QLatin1Char('0'))
                       : QString();
}

bool startsWithTrue(QByteArrayView b)
{
    // Only these capitals and the digit 1 count; "t" or "y" is false.
    if (b.isEmpty()) return false;
    const char c = b.front();
    return c == '1' || c == 'T' || c == 'Y';
}

} // namespace

db::Rows layoutFieldRows(db::Connection& a, qint64 schemaId, QString* pkfieldname)
{
    *pkfieldname =
        a.scalar(QStringLiteral("SELECT pkfieldname FROM al_import_schemas WHERE id = ?"),
                 {schemaId})
            .toString()
            .trimmed();
    // The order fixes where each field lies in the record. The id breaks ties between equal seq
    // values, so the offsets come out the same on every load.
    return a.query(QStringLiteral("SELECT * FROM al_import_schema_fields WHERE schema_id = ? "
                                  "ORDER BY seq, id"),
                   {schemaId});
}

TImportFieldList::TImportFieldList(db::Connection& a, qint64 schemaId)
{
    const db::Rows rows = layoutFieldRows(a, schemaId, &pkfieldname);
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        TImportField f;
        f.id = r.integer(QStringLiteral("id"));
        f.seq = int(r.integer(QStringLiteral("seq")));
        f.name = r.text(QStringLiteral("name"));
        f.length = int(r.integer(QStringLiteral("length")));
        f.in_datatype = uchar(r.integer(QStringLiteral("in_datatype")));
        f.ex_datatype = uchar(r.integer(QStringLiteral("ex_datatype")));
        f.formula = r.text(QStringLiteral("formula"));
        f.convertdata = r.integer(QStringLiteral("convertdata")) != 0;
        f.arrLen = int(r.integer(QStringLiteral("arrlen")));
        f.weak_table_name = r.text(QStringLiteral("weak_table_name"));
        f.weak_table_value = r.text(QStringLiteral("weak_table_value"));
        f.weak_table_pk = r.text(QStringLiteral("weak_table_pk"));
        // Added through append() so that RecordLength grows along with the list.
        append(f);
    }
}

// Keeps RecordLength equal to the sum of the field lengths. A field put into `fields` directly
// would leave the record length, and so the start of every later record, wrong.
void TImportFieldList::append(const TImportField& field)
{
    fields.append(field);
    RecordLength += qMax(field.length, 0);
}

// Takes a zero-based record index and returns the position just after that record. With lengths 2,
// 4 and 10, record 3 starts at 48: the fields get 48, 50 and 54, and 64 is returned. Negative
// lengths count as 0, as in append().
qint64 TImportFieldList::SetRecordOffsets(qint64 recordIndex)
{
    qint64 offset = recordIndex * RecordLength;
    for (TImportField& f : fields) {
        f.FileOffset = offset;
        offset += qMax(f.length, 0);
    }
    return offset;
}

int TImportFieldList::indexOfId(qint64 id) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].id == id) return i;
    // With a duplicate id the first field wins; -1 means there is none, so check before indexing.
    return -1;
}

QByteArray ReadRawText(const TImportField& f, QIODevice& file)
{
    return readBytes(f, file, f.length);
}

QString ReadFormulaText(const TImportField& f, QIODevice& file)
{
    // The temporary byte array lives until the call returns, so the view stays valid. The device
    // overloads below rely on the same.
    return ReadFormulaText(f, QByteArrayView(ReadRawText(f, file)));
}

QString ReadText(const TImportField& f, QIODevice& file)
{
    return ReadText(f, QByteArrayView(ReadRawText(f, file)));
}

qint32 ReadInteger(const TImportField& f, QIODevice& file)
{
    return ReadInteger(f, QByteArrayView(ReadRawText(f, file)));
}

qint64 ReadInt64(const TImportField& f, QIODevice& file)
{
    return ReadInt64(f, QByteArrayView(ReadRawText(f, file)));
}

bool ReadBoolean(const TImportField& f, QIODevice& file)
{
    return ReadBoolean(f, QByteArrayView(ReadRawText(f, file)));
}

double ReadFloat(const TImportField& f, QIODevice& file)
{
    return ReadFloat(f, QByteArrayView(ReadRawText(f, file)));
}

QDate ReadDate(const TImportField& f, QIODevice& file)
{
    return ReadDate(f, QByteArrayView(ReadRawText(f, file)));
}

// `offset` counts from the start of `record` and must not be negative. A record cut short gives
// what is left: four bytes wanted at offset 8 of a ten-byte record yield two.
QByteArrayView FieldBytes(const TImportField& f, QByteArrayView record, qint64 offset)
{
    if (f.length <= 0 || offset >= record.size()) return {};
    return record.sliced(offset, qMin<qint64>(f.length, record.size() - offset));
}

QString ReadFormulaText(const TImportField& f, QByteArrayView bytes)
{
    return platform::fromWindows1256(formulaBytes(f, bytes));
}

QString ReadText(const TImportField& f, QByteArrayView field)
{
    // `view` may point into `bytes`, so both are declared out here to last until the conversion at
    // the end.
    QByteArray bytes;
    QByteArrayView view;
    // The packed type takes precedence, whatever in_datatype says; only other fields are decoded
    // by in_datatype.
    if (f.ex_datatype == exPacked) {
        if (!f.convertdata && !f.formula.isEmpty() && f.formula != QLatin1String(kRawFormula)) {
            // ASCII, as numbers are, is the same text in Windows-1256.
            QString text = formulaResult(f, field);
            bool ascii = true;
            for (const QChar c : std::as_const(text))
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) return text;
            // Going through Windows-1256 and back gives non-ASCII text the same form as
            // ReadFormulaText() would, with characters outside the code page replaced by their
            // best fit.
            return platform::fromWindows1256(platform::toWindows1256BestFit(text));
        }
        bytes = formulaBytes(f, field);
        view = bytes;
    } else {
        switch (f.in_datatype) {
        case inInt:
        case inLongInt:
            bytes = QByteArray::number(integerOf(f, field));
            view = bytes;
            break;
        case inFloat:
            // Fifteen significant digits hide binary rounding noise, so a stored 0.1 + 0.2 reads
            // "0.3".
            bytes = QByteArray::number(doubleOf(f, field), 'g', 15);
            view = bytes;
            break;
        case inBit:
            view = integerOf(f, field) > 0 ? "1" : "0";
            break;
        case inDateTime:
            bytes = dateText(ReadDate(f, field)).toLatin1();
            view = bytes;
            break;
        default:
            view = field;
        }
    }
    if (f.convertdata) return iranSystemToText(view);
    return platform::fromWindows1256(view);
}

qint32 ReadInteger(const TImportField& f, QByteArrayView bytes)
{
    // A field of another declared type gives 0 without its bytes being looked at.
    if (f.in_datatype != inInt && f.in_datatype != inLongInt) return 0;
    if (f.ex_datatype == exPacked) return ReadFormulaText(f, bytes).trimmed().toInt();
    return integerOf(f, bytes);
}

qint64 ReadInt64(const TImportField& f, QByteArrayView bytes)
{
    if (f.in_datatype != inInt && f.in_datatype != inLongInt) return 0;
    if (f.ex_datatype == exPacked) return ReadFormulaText(f, bytes).trimmed().toLongLong();
    // Up to eight bytes are used here, against four in ReadInteger().
    return numberOf<qint64>(f, bytes);
}

bool ReadBoolean(const TImportField& f, QByteArrayView bytes)
{
    switch (f.ex_datatype) {
    case exChar: {
        // A field without a length is false even if the caller passes bytes. Otherwise a binary 1
        // counts as true as well as the letters and digit of startsWithTrue().
        const QByteArrayView raw = f.length > 0 ? bytes : QByteArrayView();
        return !raw.isEmpty() && (raw.front() == '\x01' || startsWithTrue(raw));
    }
    case exPacked:
        return startsWithTrue(formulaBytes(f, bytes));
    case exFloat:
        // The small threshold keeps rounding residue near zero from reading as true.
        return doubleOf(f, bytes) > 0.000001;
    }
    return integerOf(f, bytes) > 0;
}

double ReadFloat(const TImportField& f, QByteArrayView bytes)
{
    if (f.ex_datatype == exPacked) return ReadFormulaText(f, bytes).trimmed().toDouble();
    switch (f.in_datatype) {
    case inString:
        // The padding is trimmed off first; a text that is no number gives 0.
        return QString::fromLatin1(blankTrimmed(bytes)).toDouble();
    case inInt:
    case inBit:
    case inLongInt:
        return integerOf(f, bytes);
    case inFloat:
        return doubleOf(f, bytes);
    }
    return 0;
}

QDate ReadDate(const TImportField& f, QByteArrayView bytes)
{
    // The stored form in ex_datatype picks the parser here, not in_datatype.
    switch (f.ex_datatype) {
    case exChar:
    case exByte:
    case exUnsignedChar:
        return parseSlashedDate(bytes);
    case exInt:
    case exLong:
    case exUnsignedInt:
    case exUnsignedLong:
        // Six and eight bytes are more than a number holds: such a date is its digits.
        if (f.length == 6 || f.length == 8) return parsePackedDigits(bytes);
        return parseSlashedDate(QByteArray::number(integerOf(f, bytes)));
    case exPacked: {
        bool ok = false;
        const qint64 days = ReadFormulaText(f, bytes).trimmed().toLongLong(&ok);
        // Zero stands for no date, as does a result that is no number.
        if (!ok || days == 0) return {};
        // The formula's result is a day count from this base, so 2 gives 1900-01-01.
        return QDate(1899, 12, 30).addDays(days);
    }
    }
    return {};
}

int expandTwoDigitYear(int twoDigits, int currentYear)
{
    // The rule of the program's date edits.
    return fullJalaliYear(twoDigits % 100, currentYear);
}

// The fields must already have the offsets of the current record. Returns the number of elements
// stored, which leaves out blank and failed ones.
int ReadArrayFields(const TImportFieldList& fields, QIODevice& file, db::Connection& a,
                    const QString& tableName, const QVariant& key)
{
    int stored = 0;
    const db::Dialect& d = a.dialect();
    bool numeric = false;
    const qint64 keyNumber = key.toString().trimmed().toLongLong(&numeric);
    // A key that reads as a whole number is bound as one, so " 0123 " becomes 123; another key is
    // bound unchanged, blanks included.
    const QVariant keyValue = numeric ? QVariant(keyNumber) : key;
    for (const TImportField& f : fields.fields) {
        if (f.arrLen <= 0 || f.weak_table_pk.isEmpty() || f.weak_table_name.isEmpty() ||
            f.weak_table_value.isEmpty())
            continue;
        QString table, pk, value;
        try {
            // Names cannot be bound as parameters and go into the SQL text, hence the quoting.
            table = d.quoteIdentifier(f.weak_table_name.trimmed());
            pk = d.quoteIdentifier(f.weak_table_pk.trimmed());
            value = d.quoteIdentifier(f.weak_table_value.trimmed());
        } catch (const db::DbError&) {
            continue; // not a table or column name
        }
        const QString insert =
            QStringLiteral("INSERT INTO %1 (inx, %2, %3) VALUES (?, ?, ?)").arg(table, pk, value);
        // The placeholders stand in a different order from the insert's: value, element number,
        // key. The bound lists below must follow each statement's own order.
        const QString update =
            QStringLiteral("UPDATE %1 SET %3 = ? WHERE inx = ? AND %2 = ?").arg(table, pk, value);
        // For this table the update is skipped and each element is inserted straight away.
        const bool insertOnly =
            tableName.compare(QLatin1String("p_master_1"), Qt::CaseInsensitive) == 0;
        TImportField element = f;
        // Integer division: 12 bytes for 4 elements make 3 each, and element k = 2 starts 6 bytes
        // in. With 13 bytes the last one is not read.
        element.length = f.length / f.arrLen;
        for (int k = 0; k < f.arrLen; ++k) {
            element.FileOffset = f.FileOffset + qint64(element.length) * k;
            QString text = ReadText(element, file);
            if (f.in_datatype == inDateTime && (text.isEmpty() || text == QLatin1String("0")))
                text = QStringLiteral("NULL");
            // Blank and zero elements are not stored, and a row already there for them is left as
            // it is. The others keep their position: 5, 0, 7 are stored with inx 1 and 3.
            if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("NULL"))
                continue;
            const int number = k + 1;
            try {
                // Each element gets its own transaction, so a database error costs that one
                // element and not those stored before it.
                db::Tx step(a);
                // The update comes first and the insert follows only if no row matched, so
                // importing the same record again does not add the element twice.
                if (insertOnly || a.exec(update, {text, number, keyValue}) == 0)
                    a.exec(insert, {number, keyValue, text});
                step.commit();
                // Counted after the commit, so a failed element is not included.
                ++stored;
            } catch (const db::DbError&) {
                // The element is left out; the others go on.
            }
        }
    }
    return stored;
}

} // namespace exchange
