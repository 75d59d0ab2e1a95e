#include "exchange/files/import_run.h"

#include "core/region_scope.h"
#include "core/table_catalog.h"
#include "db/catalogue.h"
#include "db/column_types.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "db/id_sequences.h"
#include "db/read_only.h"
#include "db/row_writer.h"
#include "db/rows.h"
#include "db/rows_table.h"
#include "db/transaction.h"
#include "exchange/files/import_fields.h"
#include "exchange/files/import_maps.h"
#include "platform/jalali.h"
#include "platform/trim.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <optional>

namespace exchange
{

namespace
{

constexpr int kStoredQuerySeconds = 60;
constexpr int kChunkRecords = 512;     // records read from the file at once
constexpr int kUpdatesPerWrite = 4000; // records that update by key, written together

enum class Kind { Skip, Text, Int, Int64, Bool, Float, Date };

Kind kindOfDictionaryType(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("string")) return Kind::Text;
    if (w == QLatin1String("int")) return Kind::Int;
    if (w == QLatin1String("longint")) return Kind::Int64;
    if (w == QLatin1String("float")) return Kind::Float;
    if (w == QLatin1String("bit")) return Kind::Bool;
    if (w == QLatin1String("datetime")) return Kind::Date;
    return Kind::Skip; // memo, blob and other types are left alone
}

Kind kindOfDeclaredType(const QString& declared)
{
    const QString t = declared.toLower();
    if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("text"))) return Kind::Text;
    if (t.contains(QLatin1String("bigint")) || t == QLatin1String("int8")) return Kind::Int64;
    if (t.contains(QLatin1String("int"))) return Kind::Int;
    if (t.contains(QLatin1String("bool"))) return Kind::Bool;
    if (t.contains(QLatin1String("real")) || t.contains(QLatin1String("double")) ||
        t.contains(QLatin1String("float")) || t.contains(QLatin1String("numeric")) ||
        t.contains(QLatin1String("decimal")))
        return Kind::Float;
    if (t.contains(QLatin1String("date")) || t.contains(QLatin1String("time"))) return Kind::Date;
    return Kind::Skip;
}

QDateTime atMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// A text assigned to a column of the kind; nullopt when it does not fit.
std::optional<QVariant> valueOfText(Kind kind, const QString& text)
{
    const QString t = text.trimmed();
    bool ok = true;
    switch (kind) {
    case Kind::Skip:
        return std::nullopt;
    case Kind::Text:
        return QVariant(text);
    case Kind::Int:
    case Kind::Int64:
    case Kind::Bool: {
        if (t.isEmpty()) return QVariant(QMetaType(QMetaType::LongLong));
        const qint64 n = t.toLongLong(&ok);
        if (!ok) return std::nullopt;
        return kind == Kind::Bool ? QVariant(n != 0 ? 1 : 0) : QVariant(n);
    }
    case Kind::Float: {
        if (t.isEmpty()) return QVariant(QMetaType(QMetaType::Double));
        const double v = t.toDouble(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case Kind::Date: {
        if (t.isEmpty()) return QVariant(QMetaType(QMetaType::QDate));
        QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy/MM/dd"));
        if (!d.isValid()) d = QDate::fromString(t.left(10), Qt::ISODate);
        if (!d.isValid()) return std::nullopt;
        return QVariant(d);
    }
    }
    return std::nullopt;
}

// The records of the file, read a chunk at a time so that memory stays flat.
class RecordSource
{
public:
    RecordSource(QFile& file, qint64 recordLength) : m_file(file), m_length(recordLength)
    {
        m_buffer.setBuffer(&m_bytes);
    }

    // The bytes of record `index`, valid until the next call.
    QByteArrayView record(qint64 index)
    {
        if (index < m_first || index >= m_first + m_count) load(index);
        return QByteArrayView(m_bytes).sliced((index - m_first) * m_length, m_length);
    }

    // The device that holds the record; `fields` get the record's offsets in it.
    QIODevice& device(qint64 index, TImportFieldList& fields)
    {
        if (index < m_first || index >= m_first + m_count) load(index);
        fields.SetRecordOffsets(index - m_first);
        if (!m_buffer.isOpen()) m_buffer.open(QIODevice::ReadOnly);
        return m_buffer;
    }

private:
    void load(qint64 index)
    {
        m_buffer.close();
        if (!m_file.seek(index * m_length))
            throw db::DbError(QStringLiteral("خطا در خواندن فايل: %1").arg(m_file.errorString()));
        m_bytes = m_file.read(m_length * kChunkRecords);
        if (m_bytes.size() < m_length)
            throw db::DbError(QStringLiteral("خطا در خواندن فايل: %1").arg(m_file.errorString()));
        m_first = index;
        m_count = m_bytes.size() / m_length;
    }

    QFile& m_file;
    qint64 m_length;
    QByteArray m_bytes;
    QBuffer m_buffer;
    qint64 m_first = 0;
    qint64 m_count = 0;
};

struct ForeignKey {
    QString table1, field1, field2;
    QString lookup;     // the look-up statement
    bool self = false;  // the target table itself
    QSet<qint64> found; // values seen in the table
};

struct Column {
    QString name;   // as the map names it
    QString quoted; // for statements
    Kind kind = Kind::Skip;
    int slot = -1;                    // among the distinct columns of the map
    QList<int> foreignKeys;           // those whose field2 is this column
    std::optional<QVariant> constant; // a default without a query, decoded once
    bool hasConstant = false;
    // Where the value of each record comes from.
    enum class Source { None, Sequence, Default, Field } source = Source::None;
};

// One run of the engine.
class Run
{
public:
    Run(Timport& engine, db::Connection& a, const QString& tableName, const ImportMapRow& map,
        qint64 from, qint64 to, int personCode, int yearId, int keepToRegion)
        : e(engine), a(a), table(tableName.trimmed()), map(map), from(from < 0 ? -1 : from), to(to),
          personCode(personCode), yearId(yearId), region(keepToRegion)
    {
    }

    ImportResult run(const QString& fileName);
    // After an error that left the run: nothing was committed.
    ImportResult failed(const QString& details)
    {
        dropBatch();
        return finish(ImportOutcome::Failed, details);
    }

private:
    void dropBatch()
    {
        pending.clear();
        pendingKeys.clear();
        failingRecord = nullptr;
        if (writer) writer->discard();
        batch.reset();
    }

    bool isPersonnel() const
    {
        return table.compare(QLatin1String("p_master_1"), Qt::CaseInsensitive) == 0;
    }
    bool hasTable(const QString& name) const { return tables.contains(name.toLower()); }

    void prepareColumns();
    void loadForeignKeys();
    QVariant checkForeignKey(const Column& column, qint64 value);
    QByteArrayView bytesOf(int field, QByteArrayView record) const
    {
        return FieldBytes(fields[field], record, fieldOffsets[field]);
    }
    bool conditionsHold(QByteArrayView record);
    bool personMatches(QByteArrayView record);
    int personField();
    int keyFieldIndex(qint64 masterField) const;
    // False when the record is of another region and nothing was written.
    bool importRecord(QByteArrayView record);
    // The check of one record before anything is written.
    enum class Verdict { Apply, OtherRegion, Invalid, Condition };
    Verdict checkRecord(QByteArrayView record);
    // The value a record gives the slot, nullopt when it gives none.
    std::optional<QVariant> slotValue(int slot, QByteArrayView record);
    // A personnel import updates a person present before the run (keeping what the layout does
    // not carry) and inserts the others.
    bool byCode() const { return map.import_type != 3 && isPersonnel(); }
    qint64 personCodeOf(QByteArrayView record)
    {
        const int i = personField();
        return i >= 0 ? ReadInteger(fields[i], bytesOf(i, record)) : 0;
    }
    // " AND <condition>" keeping a statement on `tableName` to the region, empty when the table
    // keeps every region's rows; its value is appended to `values`.
    QString regionTerm(const QString& tableName, QVariantList& values);
    // " AND <column> IN (the region's persons)" for statements on the tables keyed by person,
    // empty when every region's rows may be written; its value is appended to `values`.
    QString personTerm(const QString& column, QVariantList& values);
    std::optional<QVariant> defaultValue(const TImportMap& m, const Column& c,
                                         QByteArrayView record);
    std::optional<QVariant> fieldValue(const TImportMap& m, const Column& c, QByteArrayView record);
    QString recordKey(QByteArrayView record) const;
    qint64 nextId(int entry, const TImportMap& m, const Column& c);
    // Updates by key one record at a time: the row found is edited, an insert follows when none
    // is. False when the record may only update a row of the region and found none.
    bool updateOne(const QStringList& names, const QVariantList& values, const QString& where,
                   const QVariantList& keyValues, bool regionNamed);
    // The held updates written together (see `pending`), then the new rows: afterwards a
    // statement may read the table as the records so far leave it.
    void flushUpdates();
    struct PendingUpdate;
    qint64 writeUpdates(const QList<PendingUpdate>& records, qsizetype begin, qsizetype end);
    QString heldRecords(const QList<PendingUpdate>& records, qsizetype begin, qsizetype end,
                        bool withValues, QVariantList& params, const QStringList& keyTypes = {});
    QString heldKeysMatch(bool typedKeys = false) const;
    QStringList keyTypes();
    std::optional<QSet<qint64>> recordsFindingRows(const QList<PendingUpdate>& records);
    void flushAll()
    {
        flushUpdates();
        writer->flush();
    }
    void returnUnusedIds();

    // The purge, the staged records and the rebuild in one transaction, committed at the end;
    // returns early (nothing committed) when a stop is requested. `failing` names the record
    // being applied while an exception may come from it.
    void applyStaged(RecordSource& source, const QList<qint64>& staged, bool clear,
                     bool* stopRequested, qint64* failing);
    struct Step {
        QString sql;
        QVariantList params;
    };
    bool guardedStep(const QString& sql, const QVariantList& params = {});
    int guardedSteps(const QList<Step>& steps);
    void step(const QString& label, int count);
    // Finds the persons the purge would remove and, when there are any, asks before anything
    // is written; a "no" imports the file's records and removes no one.
    void askPurge();
    void purge();
    void clearTable();
    void rebuild();
    void tick(bool force = false);
    ImportResult finish(ImportOutcome outcome, const QString& details = {});

    Timport& e;
    db::Connection& a;
    QString table;
    QString quotedTable;
    ImportMapRow map;
    qint64 from, to;
    int personCode;
    int yearId;
    int region;                        // 0: every region's rows may be written
    foundation::RegionRows regionRows; // of the target table
    int regionSlot = -1;
    qint64 otherRegion = 0; // records refused as another region's
    // What the check of the file refused before anything was written.
    qint64 refusedRegion = 0;    // records of another region
    qint64 refusedInvalid = 0;   // records whose person code or region is no such value
    qint64 refusedCondition = 0; // records the map's conditions do not take
    // The codes of the personnel records read (those that failed their check too), and the
    // regions the records that passed name.
    QSet<qint64> fileCodes;
    QSet<qint64> fileRegions;
    // The persons the purge removes (asked first), with their number per region.
    QVariantList removing;
    QMap<qint64, qint64> removingPerRegion;
    bool purgeAgreed = false;
    bool fileNamesRegions = false;
    QSet<qint64> knownRegions;  // codes of b_regions, read once
    QSet<qint64> existingCodes; // the persons present before the run
    QSet<qint64> regionCodes;   // of them, the region's (for a region's import)
    int regionCheckSlot = -1;   // the slot of the table's region column, -1 for none

    TImportFieldList fields;
    QList<qint64> fieldOffsets; // of each field in a record
    std::optional<TImportMapList> maps;
    QList<Column> columns; // one per map entry
    QStringList slotNames; // the distinct target columns, quoted
    QList<ForeignKey> foreignKeys;
    QList<int> conditions; // map entries with a condition on their field
    QList<bool> slotSet;   // the slots a record has assigned
    // The values of each bracketed query, read once per text; none for a query that failed.
    QHash<QString, std::optional<QSet<qint64>>> bracketLists;
    std::optional<int> personFieldIndex;
    QSet<QString> tables;
    std::optional<db::RowWriter> writer;
    std::optional<db::Tx> batch;
    // Ids of each sequence entry taken a block at a time: the next one and how many are left.
    static constexpr qint64 kIdBlock = 1000;
    struct IdBlock {
        qint64 first = 0;
        qint64 next = 0;
        qint64 left = 0;
    };
    QHash<int, IdBlock> idBlocks;
    // Records that update by key, held to be written together by one statement on PostgreSQL,
    // where a statement a record took a round trip each: all of one set of columns and keys,
    // no key twice (a record whose key is held writes the held ones first, so it finds the row
    // an earlier record inserted). What one of them does is what updateOne() does.
    struct PendingUpdate {
        qint64 index = 0;
        QVariantList values;
        QVariantList keyValues; // as updateOne() takes them, the region's values after the keys
        bool regionNamed = false;
    };
    bool bulkUpdates = false;
    QList<PendingUpdate> pending;
    QStringList pendingNames;         // quoted columns the held records set
    QStringList pendingKeys0;         // lower-case key columns, as the dictionary names them
    QString pendingWhere;             // updateOne()'s condition
    QSet<QString> pendingKeys;        // the held keys, as compared (see flushUpdates())
    QHash<QString, QString> sqlTypes; // the table's lower-case columns and their types, once read
    qint64* failingRecord = nullptr;  // applyStaged()'s record in hand
    QElapsedTimer sinceTick;
    quint32 ticks = 0;

    qint64 applied = 0;
    bool hasArrays = false;
    bool purgeDone = false;
    bool rebuilt = false;
};

void Run::prepareColumns()
{
    QHash<QString, Kind> declared;
    for (const db::ColumnType& c : db::columnTypes(a, table))
        declared.insert(c.name.toLower(), kindOfDeclaredType(c.declaredType));
    QHash<QString, QString> dictionary;
    const db::Rows rows = a.query(
        QStringLiteral("SELECT f.field_name, f.datatype FROM al_fields f JOIN al_tables t ON "
                       "t.id = f.table_id WHERE upper(t.table_name) = ?"),
        {table.toUpper()});
    for (int i = 0; i < rows.size(); ++i)
        dictionary.insert(rows[i].text(QStringLiteral("field_name")).trimmed().toLower(),
                          rows[i].text(QStringLiteral("datatype")));
    for (const TImportMap& m : maps->maps) {
        Column c;
        c.name = m.field_name.trimmed();
        const QString key = c.name.toLower();
        if (declared.contains(key) && db::Dialect::isPlainIdentifier(c.name)) {
            c.quoted = a.dialect().quoteIdentifier(key);
            const QString word = dictionary.value(key);
            c.kind = word.isEmpty() ? declared.value(key) : kindOfDictionaryType(word);
            c.slot = int(slotNames.indexOf(c.quoted));
            if (c.slot < 0) {
                c.slot = int(slotNames.size());
                slotNames << c.quoted;
            }
            const QString text = m.condition.mid(int(qstrlen("DEFAULT=")));
            if (m.condition.startsWith(QLatin1String("DEFAULT=")) &&
                !text.contains(QLatin1String("select"), Qt::CaseInsensitive)) {
                c.constant = valueOfText(c.kind, text);
                c.hasConstant = true;
            }
        }
        if (c.quoted.isEmpty())
            c.source = Column::Source::None;
        else if (m.IsSequence)
            c.source = Column::Source::Sequence;
        else if (m.SchemaField == 0 && m.condition.startsWith(QLatin1String("DEFAULT=")))
            c.source = Column::Source::Default;
        else if (m.SchemaField >= 0 && m.SchemaField < fields.size())
            c.source = Column::Source::Field;
        columns.append(c);
    }
    for (int i = 0; i < maps->size(); ++i) {
        const TImportMap& m = maps->maps[i];
        if (!m.IsSequence && !m.condition.isEmpty() &&
            !m.condition.startsWith(QLatin1String("DEFAULT")))
            conditions << i;
    }
    qint64 offset = 0;
    for (const TImportField& f : fields.fields) {
        fieldOffsets << offset;
        offset += qMax(f.length, 0);
    }
}

void Run::loadForeignKeys()
{
    const db::Rows rows =
        a.query(QStringLiteral("SELECT * FROM p_GetAllRelationInCatalogue WHERE upper(table2) = ?"),
                {table.toUpper()});
    for (int i = 0; i < rows.size(); ++i) {
        ForeignKey fk;
        fk.table1 = rows[i].text(QStringLiteral("table1"));
        fk.field1 = rows[i].text(QStringLiteral("field1"));
        fk.field2 = rows[i].text(QStringLiteral("field2"));
        if (!db::Dialect::isPlainIdentifier(fk.table1) ||
            !db::Dialect::isPlainIdentifier(fk.field1))
            continue;
        fk.lookup = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                        .arg(a.dialect().quoteIdentifier(fk.table1.toLower()),
                             a.dialect().quoteIdentifier(fk.field1.toLower()));
        fk.self = fk.table1.compare(table, Qt::CaseInsensitive) == 0;
        for (Column& c : columns)
            if (fk.field2.compare(c.name, Qt::CaseInsensitive) == 0)
                c.foreignKeys << int(foreignKeys.size());
        foreignKeys.append(fk);
    }
}

// The value when every foreign key on the column finds it in its table; null otherwise.
QVariant Run::checkForeignKey(const Column& column, qint64 value)
{
    QVariant result(value);
    for (const int i : column.foreignKeys) {
        ForeignKey& fk = foreignKeys[i];
        if (fk.found.contains(value)) continue;
        // The table may be the target itself, whose new rows wait in the writer.
        if (fk.self) flushAll();
        bool found = false;
        try {
            found = !a.queryCached(fk.lookup, {value}).isEmpty();
        } catch (const db::DbError&) {
        }
        if (found)
            fk.found.insert(value);
        else
            result = QVariant(QMetaType(QMetaType::LongLong));
    }
    return result;
}

bool Run::conditionsHold(QByteArrayView record)
{
    for (const int i : std::as_const(conditions)) {
        const TImportMap& m = maps->maps[i];
        try {
            const QString value =
                ReadText(fields[int(m.SchemaField)], bytesOf(int(m.SchemaField), record));
            const qsizetype open = m.condition.indexOf(u'[');
            if (open < 0) {
                if (value != m.condition) return false;
                continue;
            }
            const qsizetype close = m.condition.lastIndexOf(u']');
            const QString query =
                m.condition.mid(open + 1, (close > open ? close : m.condition.size()) - open - 1);
            auto it = bracketLists.find(query);
            if (it == bracketLists.end()) {
                std::optional<QSet<qint64>> list;
                try {
                    flushAll();
                    const db::Rows rows =
                        db::readOnlyQuery(a, query, {}, kStoredQuerySeconds * 1000);
                    list.emplace();
                    for (int r = 0; r < rows.size(); ++r)
                        list->insert(rows.value(r, 0).toLongLong());
                } catch (const db::DbError&) {
                    // A query that cannot run accepts every record, as any error in a check.
                }
                it = bracketLists.insert(query, list);
            }
            if (!it.value()) return true;
            // A number of the list, written as it is, takes the record at once.
            bool number = false;
            const qint64 n = value.toLongLong(&number);
            return number && QString::number(n) == value && it.value()->contains(n);
        } catch (const std::exception&) {
            return true;
        }
    }
    return true;
}

int Run::personField()
{
    if (personFieldIndex) return *personFieldIndex;
    personFieldIndex = -1;
    const auto mappedTo = [this](qint64 fieldId) {
        for (const TImportMap& m : maps->maps)
            if (!m.IsSequence && m.field_id == fieldId) {
                const int i = fields.indexOfId(m.schema_field_id);
                if (i >= 0) return i;
            }
        return -1;
    };
    if (isPersonnel()) personFieldIndex = mappedTo(kPersonnelCodeFieldId);
    if (*personFieldIndex < 0) {
        const QVariant id =
            a.scalar(QStringLiteral("SELECT f.id FROM al_fields f INNER JOIN al_tables t ON t.id = "
                                    "f.table_id AND upper(t.table_name) = ? AND f.masterfield = ? "
                                    "ORDER BY f.id"),
                     {table.toUpper(), kPersonnelCodeFieldId});
        if (!id.isNull()) personFieldIndex = mappedTo(id.toLongLong());
    }
    return *personFieldIndex;
}

bool Run::personMatches(QByteArrayView record)
{
    if (personCode == 0) return true;
    const int i = personField();
    return i >= 0 && ReadInteger(fields[i], bytesOf(i, record)) == personCode;
}

int Run::keyFieldIndex(qint64 masterField) const
{
    for (const TImportMap& m : maps->maps)
        if (!m.IsSequence && m.field_id == masterField) return int(m.SchemaField);
    return 0;
}

std::optional<QVariant> Run::defaultValue(const TImportMap& m, const Column& c,
                                          QByteArrayView record)
{
    if (c.hasConstant) return c.constant;
    const QString text = m.condition.mid(int(qstrlen("DEFAULT=")));
    // Every @seq@ becomes the value of the layout field of that seq, bound.
    static const QRegularExpression token(QStringLiteral("@(\\d+)@"));
    QString sql;
    QVariantList params;
    qsizetype at = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int seq = match.captured(1).toInt();
        int index = -1;
        for (int i = 0; i < fields.size() && index < 0; ++i)
            if (fields[i].seq == seq) index = i;
        sql += text.mid(at, match.capturedStart(0) - at);
        if (index < 0) {
            sql += match.captured(0);
        } else {
            sql += u'?';
            params << ReadText(fields[index], bytesOf(index, record));
        }
        at = match.capturedEnd(0);
    }
    sql += text.mid(at);
    flushAll();
    const db::Rows rows = db::readOnlyQuery(a, sql, params, kStoredQuerySeconds * 1000);
    if (rows.isEmpty() || rows.columns.isEmpty()) return QVariant(QMetaType(QMetaType::QString));
    return valueOfText(c.kind, rows.value(0, 0).toString());
}

std::optional<QVariant> Run::fieldValue(const TImportMap& m, const Column& c, QByteArrayView record)
{
    const TImportField& f = fields[int(m.SchemaField)];
    const QByteArrayView bytes = bytesOf(int(m.SchemaField), record);
    switch (c.kind) {
    case Kind::Skip:
        return std::nullopt;
    case Kind::Text:
        // The blanks that fill a fixed-length field are not part of its text.
        return QVariant(trimText(ReadText(f, bytes)));
    case Kind::Int:
    case Kind::Int64:
        // Flags are integer columns here: a bit field of the layout is read as a flag.
        if (f.in_datatype == inBit) return QVariant(ReadBoolean(f, bytes) ? 1 : 0);
        return checkForeignKey(c,
                               c.kind == Kind::Int ? ReadInteger(f, bytes) : ReadInt64(f, bytes));
    case Kind::Bool:
        return QVariant(ReadBoolean(f, bytes) ? 1 : 0);
    case Kind::Float:
        return QVariant(ReadFloat(f, bytes));
    case Kind::Date: {
        // A day binds as that day at midnight, without time-zone work.
        const QDate d = ReadDate(f, bytes);
        return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
    }
    }
    return std::nullopt;
}

bool Run::importRecord(QByteArrayView record)
{
    // One slot per distinct column; a later entry on the same column wins.
    QVariantList slotValues(slotNames.size());
    slotSet.fill(false, slotNames.size());
    qsizetype setCount = 0;
    const auto assign = [&](const Column& c, QVariant&& v) {
        slotValues[c.slot] = std::move(v);
        if (!slotSet[c.slot]) {
            slotSet[c.slot] = true;
            ++setCount;
        }
    };
    for (int i = 0; i < maps->size(); ++i) {
        const Column& c = columns[i];
        std::optional<QVariant> v;
        switch (c.source) {
        case Column::Source::None:
            continue;
        case Column::Source::Sequence: {
            TImportMap& m = maps->maps[i];
            m.LastId = nextId(i, m, c);
            v = QVariant(m.LastId);
            break;
        }
        case Column::Source::Default:
            try {
                v = defaultValue(maps->maps[i], c, record);
            } catch (const db::DbError&) {
                continue; // the entry is passed over
            }
            break;
        case Column::Source::Field:
            v = fieldValue(maps->maps[i], c, record);
            break;
        }
        if (v) assign(c, std::move(*v));
    }
    if (setCount == 0) return true;
    // A record that names its region must name the session's; one that does not may only
    // update a row of the region.
    const bool regionNamed = regionSlot >= 0 && slotSet[regionSlot];
    const qint64 code = byCode() ? personCodeOf(record) : 0;
    const bool update = map.import_type == 3 || (byCode() && existingCodes.contains(code));
    if (regionRows.limited() && (regionNamed ? !regionRows.holds(slotValues[regionSlot]) : !update))
        return false;
    // Every column assigned (the usual case) keeps the shared list, which the writer compares
    // at once.
    QStringList names = slotNames;
    QVariantList values = slotValues;
    if (setCount < slotNames.size()) {
        names.clear();
        values.clear();
        for (qsizetype k = 0; k < slotNames.size(); ++k)
            if (slotSet[k]) {
                names << slotNames[k];
                values << slotValues[k];
            }
    }
    if (!update) {
        writer->add(names, values);
        return true;
    }
    // Update the row found by the key columns (a person by the code), or insert it.
    QStringList where;
    QStringList keyColumns; // lower-case
    QVariantList keyValues;
    if (map.import_type != 3) {
        where << QStringLiteral("f_cod = ?");
        keyColumns << QStringLiteral("f_cod");
        keyValues << QVariant(code);
    }
    if (map.import_type == 3 && map.master_field[0] == 0) return true;
    int keys = 1;
    if (map.master_field[1]) keys = map.master_field[2] ? 3 : 2;
    if (map.import_type != 3) keys = 0;
    for (int k = 0; k < keys; ++k) {
        const QString name = map.master_field_name[k].trimmed();
        if (!db::Dialect::isPlainIdentifier(name)) return true;
        Kind kind = Kind::Text;
        for (const Column& c : columns)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0) kind = c.kind;
        const int index = keyFieldIndex(map.master_field[k]);
        if (index >= fields.size()) return true;
        const std::optional<QVariant> key =
            valueOfText(kind == Kind::Skip ? Kind::Text : kind,
                        trimText(ReadText(fields[index], bytesOf(index, record))));
        if (!key) return true;
        where << QStringLiteral("%1 = ?").arg(a.dialect().quoteIdentifier(name.toLower()));
        keyColumns << name.toLower();
        keyValues << *key;
    }
    const qsizetype keyCount = keyValues.size();
    if (regionRows.limited()) {
        where << regionRows.condition();
        keyValues << regionRows.values();
    }
    const QString whereSql = where.join(QStringLiteral(" AND "));
    if (!bulkUpdates) return updateOne(names, values, whereSql, keyValues, regionNamed);
    // Held to be written together. Keys are compared loosely (case and blanks aside), so that
    // two records the database may take for one never go in one statement; a null key finds
    // no row.
    QString held;
    bool findsRow = true;
    for (qsizetype k = 0; k < keyCount; ++k) {
        findsRow = findsRow && !keyValues[k].isNull();
        held += keyValues[k].toString().trimmed().toLower() + QChar(0x1f);
    }
    if (!pending.isEmpty() &&
        (names != pendingNames || keyColumns != pendingKeys0 || whereSql != pendingWhere ||
         (findsRow && pendingKeys.contains(held))))
        flushUpdates();
    if (pending.isEmpty()) {
        pendingNames = names;
        pendingKeys0 = keyColumns;
        pendingWhere = whereSql;
    }
    if (findsRow) pendingKeys.insert(held);
    pending.append({e.progress.index, values, keyValues, regionNamed});
    if (pending.size() >= kUpdatesPerWrite) flushUpdates();
    return true; // flushUpdates() counts a record that wrote nothing
}

bool Run::updateOne(const QStringList& names, const QVariantList& values, const QString& where,
                    const QVariantList& keyValues, bool regionNamed)
{
    QStringList sets;
    for (const QString& n : names)
        sets << n + QStringLiteral(" = ?");
    bool written = true;
    // No statement may run while new rows stream to PostgreSQL: it would wait behind the copy
    // for ever.
    writer->flush();
    try {
        db::Tx step(a);
        const qint64 changed =
            a.execCached(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                             .arg(quotedTable, sets.join(QStringLiteral(", ")), where),
                         values + keyValues);
        if (changed == 0 && regionRows.limited() && !regionNamed) {
            written = false;
        } else if (changed == 0) {
            writer->add(names, values);
            writer->flush(); // a later record may update it
        }
        step.commit();
    } catch (const db::DbError&) {
        ++writer->rejected;
    }
    return written;
}

// The held records: one statement updates the rows they find (see writeUpdates()), the writer
// inserts the others.
void Run::flushUpdates()
{
    if (pending.isEmpty()) return;
    const QList<PendingUpdate> records = std::exchange(pending, {});
    pendingKeys.clear();
    const qint64 inHand = failingRecord ? *failingRecord : -1;
    qint64 notWritten = 0;
    // Only the records whose key finds a row go to the update; the others are inserted (or left
    // out, when they may only update a row of the region) as an update finding nothing leaves
    // them. New records thus cost no update at all.
    QList<PendingUpdate> updating;
    QList<qsizetype> inserting;
    if (const std::optional<QSet<qint64>> found = recordsFindingRows(records)) {
        for (qsizetype i = 0; i < records.size(); ++i)
            if (found->contains(records[i].index))
                updating.append(records[i]);
            else if (regionRows.limited() && !records[i].regionNamed)
                ++notWritten;
            else
                inserting.append(i);
    } else {
        updating = records;
    }
    notWritten += writeUpdates(updating, 0, updating.size());
    // After the update, which may not run while they stream.
    for (const qsizetype i : std::as_const(inserting))
        writer->add(pendingNames, records[i].values);
    if (failingRecord) *failingRecord = inHand;
    applied -= notWritten;
    otherRegion += notWritten;
    e.progress.applied = applied;
}

// The held records read by their ordinal and their keys, typed by the table's own row type as
// the update types them: "(SELECT rz_ord, k, [v] FROM ...) s" with its one parameter. Given the
// key columns' types (see keyTypes()), the keys are instead cast each to its type, as rz_k1, ...:
// a record typed whole costs as much again as the rest of a look-up.
QString Run::heldRecords(const QList<PendingUpdate>& records, qsizetype begin, qsizetype end,
                         bool withValues, QVariantList& params, const QStringList& keyTypes)
{
    const auto plain = [](QString quoted) { return quoted.remove(u'"'); };
    const qsizetype keyCount = pendingKeys0.size();
    const int width = int(1 + keyCount + (withValues ? pendingNames.size() : 0));
    QVariantList cells;
    cells.reserve((end - begin) * width);
    for (qsizetype i = begin; i < end; ++i) {
        const PendingUpdate& r = records[i];
        cells << r.index;
        cells << r.keyValues.mid(0, keyCount);
        if (withValues) cells << r.values;
    }
    QStringList keyNames, keyCells, valueNames, valueCells;
    int at = 1;
    for (const QString& k : std::as_const(pendingKeys0)) {
        keyNames << u'\'' + plain(a.dialect().quoteIdentifier(k)) + u'\'';
        keyCells << QStringLiteral("x.value ->> %1").arg(at++);
    }
    const QString comma = QStringLiteral(", ");
    QString sql = QStringLiteral("(SELECT CAST(x.value ->> 0 AS BIGINT) AS rz_ord, ");
    if (keyTypes.size() == keyCells.size()) {
        QStringList typed;
        for (qsizetype k = 0; k < keyCells.size(); ++k)
            typed << QStringLiteral("CAST(%1 AS %2) AS rz_k%3")
                         .arg(keyCells[k], keyTypes[k])
                         .arg(k + 1);
        sql += typed.join(comma);
    } else {
        sql += QStringLiteral("jsonb_populate_record(CAST(NULL AS %1), jsonb_object(ARRAY[%2], "
                              "ARRAY[%3])) AS k")
                   .arg(quotedTable, keyNames.join(comma), keyCells.join(comma));
    }
    if (withValues) {
        for (const QString& quoted : std::as_const(pendingNames)) {
            valueNames << u'\'' + plain(quoted) + u'\'';
            valueCells << QStringLiteral("x.value ->> %1").arg(at++);
        }
        sql += QStringLiteral(", jsonb_populate_record(CAST(NULL AS %1), jsonb_object(ARRAY[%2], "
                              "ARRAY[%3])) AS v")
                   .arg(quotedTable, valueNames.join(comma), valueCells.join(comma));
    }
    sql += QStringLiteral(" FROM jsonb_array_elements(CAST(? AS jsonb)) x OFFSET 0) s");
    params << db::jsonRows(a.dialect(), cells, width);
    return sql;
}

// The key columns of the table matched to the held record `s` (see heldRecords()).
QString Run::heldKeysMatch(bool typedKeys) const
{
    QStringList matches;
    int n = 0;
    for (const QString& k : std::as_const(pendingKeys0)) {
        const QString column = quotedTable + u'.' + a.dialect().quoteIdentifier(k);
        matches
            << (typedKeys
                    ? QStringLiteral("%1 = s.rz_k%2").arg(column).arg(++n)
                    : QStringLiteral("%1 = (s.k).%2").arg(column, a.dialect().quoteIdentifier(k)));
    }
    return matches.join(QStringLiteral(" AND "));
}

// The SQL types of the held key columns as the database names them, sizes included; none when
// one of them is not a plain type name.
QStringList Run::keyTypes()
{
    if (sqlTypes.isEmpty())
        for (const db::CatalogueColumn& c : db::catalogueColumns(a, table))
            sqlTypes.insert(c.name.toLower(), c.declaredType);
    static const QRegularExpression plainType(
        QStringLiteral("^[a-z][a-z ]*(\\([0-9]+(,[0-9]+)?\\))?( [a-z ]+)?$"));
    QStringList types;
    for (const QString& k : std::as_const(pendingKeys0)) {
        const QString type = sqlTypes.value(k.toLower());
        if (!plainType.match(type).hasMatch()) return {};
        types << type;
    }
    return types;
}

// The ordinals of the held records whose keys find a row the update may edit (the region's),
// read by one statement; nullopt when it fails, and the update then finds out record by record.
std::optional<QSet<qint64>> Run::recordsFindingRows(const QList<PendingUpdate>& records)
{
    // No statement may run while new rows stream to PostgreSQL.
    writer->flush();
    QVariantList params;
    // Each record's key is looked up by itself (the table's index) and the statement planned
    // afresh each time: joined to the records or planned once, the table was read whole for
    // every batch while the planner still counted the rows of before the import.
    const QStringList types = keyTypes();
    QString sql = QStringLiteral("SELECT s.rz_ord FROM ") +
                  heldRecords(records, 0, records.size(), false, params, types) +
                  QStringLiteral(" CROSS JOIN LATERAL (SELECT 1 FROM %1 WHERE %2")
                      .arg(quotedTable, heldKeysMatch(!types.isEmpty()));
    if (regionRows.limited()) {
        sql += QStringLiteral(" AND ") + regionRows.condition(quotedTable);
        params << regionRows.values();
    }
    sql += QStringLiteral(" LIMIT 1) rz_found");
    QSet<qint64> found;
    try {
        db::Tx step(a);
        const db::Rows rows = a.query(sql, params);
        for (int i = 0; i < rows.size(); ++i)
            found.insert(rows.value(i, 0).toLongLong());
        step.commit();
    } catch (const db::DbError&) {
        return std::nullopt;
    }
    return found;
}

// One statement updates the rows of the records from `begin` to `end`, the values handed over
// as one JSON text and typed by the table's own row type (a text too long for its column is
// refused as a bound one is); row triggers fire as for single updates. When the table refuses
// it, each half is written again, down to a few records written alone, so that only the refused
// ones are left out, as one at a time would. Returns the records that wrote nothing.
qint64 Run::writeUpdates(const QList<PendingUpdate>& records, qsizetype begin, qsizetype end)
{
    constexpr qsizetype kAlone = 4;
    qint64 notWritten = 0;
    if (end - begin <= kAlone) {
        for (qsizetype i = begin; i < end; ++i) {
            const PendingUpdate& r = records[i];
            if (failingRecord) *failingRecord = r.index;
            if (!updateOne(pendingNames, r.values, pendingWhere, r.keyValues, r.regionNamed))
                ++notWritten;
        }
        return notWritten;
    }
    // No statement may run while new rows stream to PostgreSQL.
    writer->flush();
    QStringList sets;
    for (const QString& quoted : std::as_const(pendingNames))
        sets << QStringLiteral("%1 = (s.v).%1").arg(quoted);
    QVariantList params;
    QString sql =
        QStringLiteral("UPDATE %1 SET %2 FROM ").arg(quotedTable, sets.join(QStringLiteral(", "))) +
        heldRecords(records, begin, end, true, params) + QStringLiteral(" WHERE ") +
        heldKeysMatch();
    if (regionRows.limited()) {
        sql += QStringLiteral(" AND ") + regionRows.condition(quotedTable);
        params << regionRows.values();
    }
    sql += QStringLiteral(" RETURNING s.rz_ord");
    QSet<qint64> found;
    try {
        db::Tx step(a);
        const db::Rows rows = a.query(sql, params);
        for (int i = 0; i < rows.size(); ++i)
            found.insert(rows.value(i, 0).toLongLong());
        step.commit();
    } catch (const db::DbError&) {
        const qsizetype middle = begin + (end - begin) / 2;
        return writeUpdates(records, begin, middle) + writeUpdates(records, middle, end);
    }
    for (qsizetype i = begin; i < end; ++i) {
        const PendingUpdate& r = records[i];
        if (found.contains(r.index)) continue;
        if (regionRows.limited() && !r.regionNamed)
            ++notWritten; // it may only update a row of the region
        else
            writer->add(pendingNames, r.values);
    }
    return notWritten;
}

std::optional<QVariant> Run::slotValue(int slot, QByteArrayView record)
{
    std::optional<QVariant> value;
    for (int i = 0; i < maps->size(); ++i) {
        const Column& c = columns[i];
        if (c.slot != slot) continue;
        if (c.source == Column::Source::Field) {
            if (std::optional<QVariant> v = fieldValue(maps->maps[i], c, record)) value = v;
        } else if (c.source == Column::Source::Default) {
            try {
                if (std::optional<QVariant> v = defaultValue(maps->maps[i], c, record)) value = v;
            } catch (const db::DbError&) {
            }
        }
    }
    return value;
}

Run::Verdict Run::checkRecord(QByteArrayView record)
{
    if (isPersonnel()) {
        // A record that fails its check still names its person, who is then not absent from
        // the file: the purge keeps him.
        const qint64 code = personCodeOf(record);
        if (code > 0) fileCodes.insert(code);
    }
    if (!conditionsHold(record)) return Verdict::Condition;
    if (isPersonnel()) {
        const int i = personField();
        const qint64 code = personCodeOf(record);
        if (i >= 0 && code <= 0) return Verdict::Invalid;
        // A person of another region stays that region's, whatever the record names.
        if (regionRows.limited() && existingCodes.contains(code) && !regionCodes.contains(code))
            return Verdict::OtherRegion;
        if (regionCheckSlot >= 0) {
            // The region the layout carries must be a region of the database.
            const std::optional<QVariant> v = slotValue(regionCheckSlot, record);
            bool number = false;
            const qint64 r = v && !v->isNull() ? v->toLongLong(&number) : 0;
            if (!number || !knownRegions.contains(r)) return Verdict::Invalid;
            if (regionRows.limited() && !regionRows.holds(*v)) return Verdict::OtherRegion;
            fileRegions.insert(r);
        } else if (regionRows.limited() && !regionCodes.contains(code)) {
            // A record naming no region may only update a person of the region.
            return Verdict::OtherRegion;
        }
        return Verdict::Apply;
    }
    if (regionRows.limited() && regionSlot >= 0) {
        const std::optional<QVariant> v = slotValue(regionSlot, record);
        if (v ? !regionRows.holds(*v) : map.import_type != 3) return Verdict::OtherRegion;
    }
    return Verdict::Apply;
}

QString Run::regionTerm(const QString& tableName, QVariantList& values)
{
    if (region == 0) return {};
    const foundation::RegionRows rows(a, tableName, region);
    if (!rows.limited()) return {};
    values << rows.values();
    return QStringLiteral(" AND ") + rows.condition();
}

QString Run::personTerm(const QString& column, QVariantList& values)
{
    if (region == 0) return {};
    const foundation::RegionRows persons(a, QStringLiteral("p_master_1"), region);
    if (!persons.limited()) return {};
    values << persons.values();
    return QStringLiteral(" AND %1 IN (SELECT f_cod FROM p_master_1 WHERE %2)")
        .arg(column, persons.condition());
}

// A sequence entry takes its ids a block at a time inside the run's transaction, which keeps
// the sequence to itself until it ends; the ids a block leaves unused go back before the commit
// (see returnUnusedIds()), so the sequence ends where one id a record would leave it.
qint64 Run::nextId(int entry, const TImportMap& m, const Column& c)
{
    IdBlock& b = idBlocks[entry];
    if (b.left == 0) {
        flushAll(); // the sequence's check reads the table as written so far
        b.first = b.next =
            db::GetNextSeqIds(a, m.sequence, table.toLower(), c.name.toLower(), kIdBlock);
        b.left = kIdBlock;
    }
    const qint64 id = b.next;
    // The sequence's ids are two apart.
    b.next += 2;
    --b.left;
    return id;
}

void Run::returnUnusedIds()
{
    for (auto it = idBlocks.cbegin(); it != idBlocks.cend(); ++it) {
        const IdBlock& b = it.value();
        if (b.left == 0) continue;
        // Only while the sequence stands where the block left it (another entry of the same
        // sequence may have taken a block after it).
        a.exec(QStringLiteral("UPDATE al_seqs SET nextval = ? WHERE seqname = ? AND nextval = ?"),
               {b.next - 1, maps->maps[it.key()].sequence, b.first + 2 * kIdBlock - 1});
    }
    idBlocks.clear();
}

QString Run::recordKey(QByteArrayView record) const
{
    QString key;
    if (!fields.pkfieldname.isEmpty())
        for (const TImportMap& m : maps->maps)
            if (!m.IsSequence &&
                m.field_name.trimmed().compare(fields.pkfieldname, Qt::CaseInsensitive) == 0 &&
                m.SchemaField >= 0 && m.SchemaField < fields.size()) {
                key = ReadText(fields[int(m.SchemaField)], bytesOf(int(m.SchemaField), record))
                          .trimmed();
                break;
            }
    if (key.isEmpty() || key == QLatin1String("0")) {
        key.clear();
        for (auto it = maps->maps.crbegin(); it != maps->maps.crend(); ++it)
            if (it->IsSequence) {
                key = QString::number(it->LastId);
                break;
            }
    }
    return key == QLatin1String("0") ? QString() : key;
}

// A statement of the purge or rebuild: its error is ignored (false).
bool Run::guardedStep(const QString& sql, const QVariantList& params)
{
    bool done = true;
    try {
        db::Tx step(a);
        a.exec(sql, params);
        step.commit();
    } catch (const db::DbError&) {
        done = false;
    }
    ++e.progress.step;
    tick(true);
    return done;
}

// Statements of the purge or rebuild in their order, each error ignored: those without values
// go to the database together (db::execEachAlone), the others one by one. Returns how many
// failed.
int Run::guardedSteps(const QList<Step>& steps)
{
    int failed = 0;
    QStringList together;
    const auto runTogether = [&] {
        if (together.isEmpty()) return;
        failed += db::execEachAlone(a, together);
        e.progress.step += int(together.size());
        tick(true);
        together.clear();
    };
    for (const Step& s : steps) {
        if (s.params.isEmpty()) {
            together << s.sql;
            continue;
        }
        runTogether();
        if (!guardedStep(s.sql, s.params)) ++failed;
    }
    runTogether();
    return failed;
}

void Run::step(const QString& label, int count)
{
    e.progress.label = label;
    e.progress.stepCount = count;
    e.progress.step = 0;
    tick(true);
}

void Run::purge()
{
    const bool one = personCode > 0;
    const QVariantList person = one ? QVariantList{personCode} : QVariantList{};
    const QDateTime cutoff = atMidnight(kEventsCutoffYear, kEventsCutoffMonth, kEventsCutoffDay);
    if (one) {
        if (hasTable(QStringLiteral("p_events")))
            guardedStep(QStringLiteral("DELETE FROM p_events WHERE f_prs = ? AND f_rjr <= ?"),
                        {personCode, cutoff});
        if (hasTable(QStringLiteral("p_event_transmigrates")))
            guardedStep(QStringLiteral("DELETE FROM p_event_transmigrates WHERE f_prs = ? AND "
                                       "f_rjr <= ? AND f_ten <= ?"),
                        {personCode, cutoff, cutoff});
        static const char* const kByNumber[] = {"p_event_offtime_merits",
                                                "p_event_offtime_hours",
                                                "p_event_sickleaves",
                                                "p_event_childbirth",
                                                "p_event_leave_remained",
                                                "p_event_abets",
                                                "p_event_chastises",
                                                "p_event_composes",
                                                "p_event_inventories",
                                                "p_event_education_degrees",
                                                "p_event_childs",
                                                "p_event_org_histories",
                                                "p_event_co_duties",
                                                "p_event_evaluations",
                                                "p_event_education_begins",
                                                "p_event_post_reserves",
                                                "p_event_signs",
                                                "p_master_1_kpa",
                                                "p_master_1_mad",
                                                "p_event_noworks",
                                                "p_event_upgrades",
                                                "p_event_post_suggestions",
                                                "p_event_missions",
                                                "p_event_mission_cancles"};
        for (const char* t : kByNumber)
            if (hasTable(QLatin1String(t)))
                guardedStep(QStringLiteral("DELETE FROM %1 WHERE f_num = ? AND f_dat <= ?")
                                .arg(QLatin1String(t)),
                            {personCode, cutoff});
    }
    if (!isPersonnel()) return;
    static const char* const kDerived[] = {
        "p_master_1_mad", "p_master_1_peh", "p_master_1_zab", "p_master_1_ptj", "p_master_1_cvz",
        "p_master_1_mvz", "p_master_1_sdz", "p_master_1_kpa", "p_master_1_plt", "p_master_1_psa"};
    static const char* const kWhole[] = {"p_personnel_pays", "p_personnel_rules", "p_master_1"};
    static const char* const kStaging[] = {"p_mab", "p_kpa", "p_mad", "p_sak",
                                           "p_cor", "p_mak", "p_kar"};
    step(one ? QStringLiteral("حذف پرسنل ") + QString::number(personCode)
             : QStringLiteral("حذف پرسنل موجود..."),
         int(std::size(kDerived) + std::size(kWhole) + std::size(kStaging)));
    QList<Step> steps;
    // A person's derived rows stay: the rebuild replaces those the file brings.
    // The persons the file does not hold, found and asked about before the run began (see
    // askPurge()), are deleted with their rows; a person the file holds is updated in place,
    // and keeps what the layout does not carry.
    if (!one && purgeAgreed) {
        constexpr int kCodesPerStatement = 500;
        for (qsizetype at = 0; at < removing.size(); at += kCodesPerStatement) {
            const QVariantList codes = removing.mid(at, kCodesPerStatement);
            const QString marks = QStringLiteral("?, ").repeated(codes.size()).chopped(2);
            for (const char* t : kDerived)
                if (hasTable(QLatin1String(t)))
                    steps.append({QStringLiteral("DELETE FROM %1 WHERE f_p_master_1_code IN (%2)")
                                      .arg(QLatin1String(t), marks),
                                  codes});
            steps.append(
                {QStringLiteral("DELETE FROM p_master_1 WHERE f_cod IN (%1)").arg(marks), codes});
        }
        for (const char* t : kWhole) {
            if (!hasTable(QLatin1String(t)) || QLatin1String(t) == QLatin1String("p_master_1"))
                continue;
            QVariantList values;
            const QString term = regionTerm(QLatin1String(t), values);
            // A table that cannot be kept to the region is left to the province.
            if (region != 0 && term.isEmpty()) continue;
            steps.append({QStringLiteral("DELETE FROM %1 WHERE 1 = 1").arg(QLatin1String(t)) + term,
                          values});
        }
    }
    for (const char* t : kStaging)
        if (hasTable(QLatin1String(t)))
            steps.append({QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)), {}});
    e.progress.stepCount = int(steps.size());
    guardedSteps(steps);
}

void Run::askPurge()
{
    removing.clear();
    removingPerRegion.clear();
    purgeAgreed = false;
    if (!isPersonnel() || personCode > 0 || !hasTable(QStringLiteral("p_master_1"))) return;
    // The persons the file replaces are those of its regions (of the session's region for a
    // region's import; of every region when the layout carries none); of them, those the file
    // does not hold are removed.
    QString scope;
    QVariantList scopeValues;
    if (region != 0) {
        scope = personTerm(QStringLiteral("f_cod"), scopeValues);
    } else if (fileNamesRegions) {
        QStringList marks;
        for (const qint64 r : std::as_const(fileRegions)) {
            marks << QStringLiteral("?");
            scopeValues << r;
        }
        scope = marks.isEmpty()
                    ? QStringLiteral(" AND 1 = 0")
                    : QStringLiteral(" AND f_mna IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    const db::Rows rows =
        a.query(QStringLiteral("SELECT f_cod, f_mna FROM p_master_1 WHERE 1 = 1") + scope +
                    QStringLiteral(" ORDER BY f_cod"),
                scopeValues);
    for (int i = 0; i < rows.size(); ++i) {
        const QVariant code = rows.value(i, 0);
        if (fileCodes.contains(code.toLongLong())) continue;
        removing << code;
        ++removingPerRegion[rows.value(i, 1).toLongLong()];
    }
    if (removing.isEmpty()) {
        purgeAgreed = true;
        return;
    }
    QString question = QStringLiteral("%1 پرسنل در اين فايل نيستند و با ورود آن حذف مي شوند :")
                           .arg(removing.size());
    for (auto it = removingPerRegion.cbegin(); it != removingPerRegion.cend(); ++it)
        question += QStringLiteral("\nمنطقه %1 : %2 نفر").arg(it.key()).arg(it.value());
    const qint64 failed = refusedInvalid + refusedCondition;
    if (failed > 0)
        question += QStringLiteral("\n%1 رکورد فايل معتبر نبود و ثبت نمي شود ; پرسنل اين رکوردها "
                                   "ممکن است در ميان حذف شدگان باشند .")
                        .arg(failed);
    question += QStringLiteral("\nآيا اين پرسنل حذف شوند ؟ (خير : رکوردهاي فايل بدون حذف "
                               "پرسنل وارد مي شوند)");
    purgeAgreed = e.hooks.confirmPurge && e.hooks.confirmPurge(question);
}

void Run::clearTable()
{
    const QDateTime cutoff =
        atMidnight(kPayEventsCutoffYear, kPayEventsCutoffMonth, kPayEventsCutoffDay);
    // A region's import clears the region's rows only.
    QVariantList values{cutoff};
    const QString term = regionTerm(table, values);
    if (table.compare(QLatin1String("p_events"), Qt::CaseInsensitive) == 0) {
        if (hasTable(QStringLiteral("p_events_pays")))
            a.exec(QStringLiteral("DELETE FROM p_events_pays WHERE event_id IN (SELECT id FROM "
                                  "p_events WHERE f_rjr < ?%1)")
                       .arg(term),
                   values);
        a.exec(QStringLiteral("DELETE FROM p_events WHERE f_rjr < ?") + term, values);
    } else if (table.compare(QLatin1String("p_event_org_histories"), Qt::CaseInsensitive) == 0) {
        a.exec(QStringLiteral("DELETE FROM p_event_org_histories WHERE f_g < ?") + term, values);
    } else {
        values.removeFirst();
        a.exec(QStringLiteral("DELETE FROM %1 WHERE 1 = 1").arg(quotedTable) + term, values);
    }
}

void Run::rebuild()
{
    if (table.compare(QLatin1String("b_orgs"), Qt::CaseInsensitive) == 0) {
        db::Tx tx(a);
        QVariantList values{yearId};
        const QString term = regionTerm(table, values);
        a.exec(QStringLiteral(
                   "UPDATE b_orgs SET active = 1 WHERE COALESCE(destroy_types_id, 1000) > ?") +
                   term,
               values);
        tx.commit();
        rebuilt = true;
        return;
    }
    if (!isPersonnel()) return;
    const bool one = personCode > 0;
    // Each statement is kept to the person, or to the region's persons, by one value.
    QVariantList person = one ? QVariantList{personCode} : QVariantList{};
    if (!one) personTerm(QStringLiteral("f_cod"), person);
    const auto only = [this, one](const char* column) {
        QVariantList once; // the value is in `person`
        return one ? QStringLiteral(" AND %1 = ?").arg(QLatin1String(column))
                   : personTerm(QLatin1String(column), once);
    };
    step(QStringLiteral("بروز آوري داده ها ...(سيستم قفل نکرده لطفا تا دريافت پيام اتمام دريافت "
                        "صبر بفرماييد)"),
         10);
    db::Tx tx(a);
    // The statements of each stretch go together (guardedSteps).
    QList<Step> steps;
    // A derived table is filled afresh from its staging table, for persons in the master.
    const auto refill = [&](const char* target, const char* column, const char* staging,
                            bool distinct) {
        // Only the persons whose rows the file brings: the others keep theirs.
        steps.append({QStringLiteral("DELETE FROM %1 WHERE f_p_master_1_code IN (SELECT "
                                     "f_p_master_1_code FROM %2)")
                              .arg(QLatin1String(target), QLatin1String(staging)) +
                          only("f_p_master_1_code"),
                      person});
        // The staging rows lead: the master may hold many more persons than they name.
        steps.append(
            {QStringLiteral("INSERT INTO %1 (inx, f_p_master_1_code, %2) SELECT %4 inx, "
                            "f_p_master_1_code, %2 FROM %3 WHERE EXISTS (SELECT 1 FROM "
                            "p_master_1 p WHERE p.f_cod = %3.f_p_master_1_code)")
                     .arg(QLatin1String(target), QLatin1String(column), QLatin1String(staging),
                          distinct ? QStringLiteral("DISTINCT") : QString()) +
                 only("f_p_master_1_code") + QStringLiteral(" ON CONFLICT DO NOTHING"),
             person});
    };
    refill("p_master_1_mad", "f_mad", "p_mad", false);
    // A degree row takes the value of the staging row of the same person and position.
    const auto copy = [&](const char* target, const char* column, const char* staging) {
        const QString match = QStringLiteral("m.f_p_master_1_code = %1.f_p_master_1_code AND "
                                             "m.inx = %1.inx")
                                  .arg(QLatin1String(target));
        steps.append({QStringLiteral("UPDATE %1 SET %2 = (SELECT m.%2 FROM %3 m WHERE %4 LIMIT "
                                     "1) WHERE EXISTS (SELECT 1 FROM %3 m WHERE %4)")
                              .arg(QLatin1String(target), QLatin1String(column),
                                   QLatin1String(staging), match) +
                          only("f_p_master_1_code"),
                      person});
    };
    copy("p_master_1_mad", "f_kar", "p_kar");
    copy("p_master_1_mad", "f_cor", "p_cor");
    guardedSteps(steps);
    steps.clear();
    const db::Rows sak =
        a.query(QStringLiteral("SELECT f_p_master_1_code, inx, f_sak FROM p_sak WHERE 1 = 1") +
                    only("f_p_master_1_code"),
                person);
    for (int i = 0; i < sak.size(); ++i) {
        const QDate day = QDate::fromString(
            ShortJalaliToGregorian(sak[i].text(QStringLiteral("f_sak")).trimmed()),
            QStringLiteral("yyyy/MM/dd"));
        try {
            db::Tx row(a);
            a.execCached(QStringLiteral("UPDATE p_master_1_mad SET f_sak = ? WHERE "
                                        "f_p_master_1_code = ? AND inx = ?"),
                         {day.isValid() ? QVariant(QDateTime(day, QTime(0, 0)))
                                        : QVariant(QMetaType(QMetaType::QDateTime)),
                          sak[i][QStringLiteral("f_p_master_1_code")],
                          sak[i][QStringLiteral("inx")]});
            row.commit();
        } catch (const db::DbError&) {
        }
    }
    ++e.progress.step;
    copy("p_master_1_mad", "f_mak", "p_mak");
    refill("p_master_1_kpa", "f_mab", "p_mab", true);
    copy("p_master_1_kpa", "f_kpa", "p_kpa");
    // The class from the group, in one pass over the master.
    steps.append({QStringLiteral("UPDATE p_master_1 SET f_class = CASE WHEN f_grp < 5 THEN 1 "
                                 "ELSE f_grp - 4 END WHERE f_grp IS NOT NULL") +
                      only("f_cod"),
                  person});
    guardedSteps(steps);
    tx.commit();
    rebuilt = true;
}

void Run::tick(bool force)
{
    // The clock is read every 64th record only: reading it cost more than the rest of a record's
    // tick. With no interval every record is told.
    if (!force && e.progressIntervalMs > 0 && sinceTick.isValid() && (++ticks & 63) != 0) return;
    if (!force && sinceTick.isValid() && sinceTick.elapsed() < e.progressIntervalMs) return;
    sinceTick.start();
    if (e.hooks.progress) e.hooks.progress();
}

ImportResult Run::finish(ImportOutcome outcome, const QString& details)
{
    ImportResult r;
    r.outcome = outcome;
    r.applied = applied;
    r.indexReached = e.progress.index;
    r.rejected = writer ? writer->rejected : 0;
    r.otherRegion = otherRegion + refusedRegion;
    r.invalid = refusedInvalid;
    r.unmatched = refusedCondition;
    r.purged = purgeDone;
    r.removed = purgeDone && purgeAgreed ? removing.size() : 0;
    r.kept = outcome == ImportOutcome::Done && !purgeAgreed ? removing.size() : 0;
    r.rebuilt = rebuilt;
    e.progress.applied = r.applied;
    e.progress.label.clear();
    const QString counts = QStringLiteral("تعداد رکورد اعمال شده : %1 از %2 رکورد ")
                               .arg(r.applied)
                               .arg(r.indexReached);
    switch (outcome) {
    case ImportOutcome::Refused:
        r.message = e.progress.recordCount == 0
                        ? QStringLiteral("فايل هيچ رکوردي ندارد .")
                        : QStringLiteral("در اين فايل رکوردي که بتوان وارد کرد نيست .");
        r.message += QStringLiteral("\nهيچ تغييري در جدول ها داده نشد .");
        break;
    case ImportOutcome::Declined:
        return r;
    case ImportOutcome::Done:
        r.message = QStringLiteral("ورود داده تمام شد . ") + counts;
        break;
    case ImportOutcome::Stopped:
        r.message = QStringLiteral("ورود داده به درخواست شما متوقف شد . ") + counts;
        break;
    case ImportOutcome::Failed:
        r.message = QStringLiteral("ورود داده با مشکل متوقف شد . ") + counts;
        break;
    }
    if (outcome != ImportOutcome::Done && outcome != ImportOutcome::Refused)
        r.message += QStringLiteral("\nهيچ تغييري در جدول ها داده نشد .");
    if (r.removed > 0)
        r.message += QStringLiteral("\n%1 پرسنل که در فايل نبودند حذف شدند .").arg(r.removed);
    if (r.kept > 0)
        r.message += QStringLiteral("\n%1 پرسنل که در فايل نبودند حذف نشدند .").arg(r.kept);
    if (r.rejected > 0)
        r.message += QStringLiteral("\n%1 رکورد در جدول پذيرفته نشد و ثبت نشد .").arg(r.rejected);
    if (r.otherRegion > 0)
        r.message += QStringLiteral("\n%1 رکورد از منطقه ديگر بود و ثبت نشد .").arg(r.otherRegion);
    if (r.invalid > 0)
        r.message += QStringLiteral("\n%1 رکورد کد پرسنلي يا کد منطقه معتبر نداشت و ثبت نشد .")
                         .arg(r.invalid);
    if (r.unmatched > 0)
        r.message +=
            QStringLiteral("\n%1 رکورد با شرطهاي نگاشت سازگار نبود و ثبت نشد .").arg(r.unmatched);
    if (!details.isEmpty()) r.message += u'\n' + details;
    return r;
}

ImportResult Run::run(const QString& fileName)
{
    ImportProgress& p = e.progress;
    p = ImportProgress();
    p.started.start();
    if (!QFileInfo(fileName).isFile()) {
        ImportResult r;
        r.message = QStringLiteral("فايل وجود ندارد");
        return r;
    }
    if (!db::Dialect::isPlainIdentifier(table)) {
        ImportResult r;
        r.message = QStringLiteral("جدول %1 قابل ورود داده نيست").arg(table);
        return r;
    }
    quotedTable = a.dialect().quoteIdentifier(table.toLower());
    fields = TImportFieldList(a, map.schema_id);
    maps.emplace(a, false, fields, map.id);
    QFile file(fileName);
    if (fields.RecordLength <= 0 || QFileInfo(fileName).size() % fields.RecordLength != 0 ||
        !file.open(QIODevice::ReadOnly)) {
        ImportResult r;
        r.message = fileDoesNotFitMessage(fields.RecordLength);
        return r;
    }
    p.recordCount = file.size() / fields.RecordLength;
    const bool clear = personCode == 0 && from < 2 && map.import_type == 2;
    prepareColumns();
    loadForeignKeys();
    regionRows = foundation::RegionRows(a, table, region);
    if (regionRows.limited())
        regionSlot =
            int(slotNames.indexOf(a.dialect().quoteIdentifier(regionRows.column().toLower())));
    regionCheckSlot =
        regionRows.limited() ? regionSlot
        : isPersonnel()
            ? int(slotNames.indexOf(a.dialect().quoteIdentifier(QStringLiteral("f_mna"))))
            : -1;
    fileNamesRegions = isPersonnel() && regionCheckSlot >= 0;
    if (isPersonnel()) {
        for (const QVariantList& row : a.query(QStringLiteral("SELECT code FROM b_regions")).values)
            knownRegions.insert(row.value(0).toLongLong());
        for (const QVariantList& row :
             a.query(QStringLiteral("SELECT f_cod FROM p_master_1")).values)
            existingCodes.insert(row.value(0).toLongLong());
        if (regionRows.limited())
            for (const QVariantList& row :
                 a.query(QStringLiteral("SELECT f_cod FROM p_master_1 WHERE ") +
                             regionRows.condition(),
                         regionRows.values())
                     .values)
                regionCodes.insert(row.value(0).toLongLong());
    }
    if (personCode > 0 && region != 0) {
        // One person of another region is not the region's to import.
        const foundation::RegionRows persons(a, QStringLiteral("p_master_1"), region);
        const db::Rows of =
            persons.limited()
                ? a.query(QStringLiteral("SELECT %1 FROM p_master_1 WHERE f_cod = ?")
                              .arg(a.dialect().quoteIdentifier(persons.column().toLower())),
                          {personCode})
                : db::Rows();
        if (!of.isEmpty() && !persons.holds(of.value(0, 0))) {
            ImportResult r;
            r.message = QStringLiteral("پرسنل %1 از منطقه ديگري است و داده هاي او وارد نمي شود")
                            .arg(personCode);
            return r;
        }
    }
    for (const QString& t : schemaTables(a))
        tables.insert(t.toLower());
    for (const TImportField& f : fields.fields)
        hasArrays = hasArrays || (f.arrLen > 0 && !f.weak_table_name.isEmpty());
    // On PostgreSQL updates by key are written together, as new rows are; a record's array
    // fields follow its own write.
    bulkUpdates = a.dialect().isPostgres() && !hasArrays && e.rowsPerWrite != 1;
    const bool bulk = map.import_type != 3 || bulkUpdates;
    writer.emplace(a, quotedTable, bulk ? e.rowsPerWrite : 1);
    // Rows stream to PostgreSQL only while a record needs no statement of its own.
    bool ownStatements = hasArrays;
    for (int i = 0; i < maps->size(); ++i) {
        const TImportMap& m = maps->maps[i];
        ownStatements =
            ownStatements || (m.condition.startsWith(QLatin1String("DEFAULT=")) &&
                              m.condition.contains(QLatin1String("select"), Qt::CaseInsensitive));
        for (const ForeignKey& fk : std::as_const(foreignKeys))
            ownStatements =
                ownStatements || fk.field2.compare(columns[i].name, Qt::CaseInsensitive) == 0;
    }
    writer->setStreaming(bulk && !ownStatements);
    RecordSource source(file, fields.RecordLength);

    // The records are read and checked first, with no transaction open: the questions of the
    // run are asked here. Only the indexes of the records to apply are kept; the pairings'
    // conditions are tested as the records are written.
    QList<qint64> staged;
    qint64 index = 0;
    for (; index < p.recordCount; ++index) {
        p.index = index;
        if (e.hooks.cancelRequested && e.hooks.cancelRequested() && e.hooks.confirmStop &&
            e.hooks.confirmStop())
            return finish(ImportOutcome::Stopped);
        if (from >= 0 && index > to) break;
        if (from >= 0 && index < from) continue;
        try {
            const QByteArrayView record = source.record(index);
            if (personMatches(record)) {
                switch (checkRecord(record)) {
                case Verdict::Apply:
                    staged << index;
                    break;
                case Verdict::OtherRegion:
                    ++refusedRegion;
                    break;
                case Verdict::Invalid:
                    ++refusedInvalid;
                    break;
                case Verdict::Condition:
                    ++refusedCondition;
                    break;
                }
            }
        } catch (const std::exception& ex) {
            const QString details = QString::fromStdString(ex.what());
            if (!(e.hooks.continueAfterError && e.hooks.continueAfterError(details)))
                return finish(ImportOutcome::Failed, details);
        }
        tick();
    }
    const qint64 reached = index;
    // A file with no record to apply changes nothing: no purge, no clear.
    if (staged.isEmpty()) {
        p.index = reached;
        return finish(ImportOutcome::Refused);
    }
    if (clear && !(e.hooks.confirmClear && e.hooks.confirmClear())) {
        ImportResult r;
        r.outcome = ImportOutcome::Declined;
        return r;
    }
    askPurge();

    // Then the purge, the records and the rebuild are one transaction with no question inside:
    // a kill, a failure or a stop leaves the tables as they were. A stop request or a failing
    // record rolls it back first; the question comes after, and going on starts it afresh.
    for (;;) {
        p.index = reached;
        qint64 failing = -1; // the record being applied when the error came, -1 for none
        QString details;
        bool stopRequested = false;
        try {
            applyStaged(source, staged, clear, &stopRequested, &failing);
            if (!stopRequested) {
                p.index = reached;
                return finish(ImportOutcome::Done);
            }
        } catch (const std::exception& ex) {
            details = QString::fromStdString(ex.what());
        }
        dropBatch();
        writer->rejected = 0;
        otherRegion = 0;
        applied = 0;
        purgeDone = rebuilt = false;
        p.applied = 0;
        p.index = reached;
        if (stopRequested) {
            if (!e.hooks.confirmStop || e.hooks.confirmStop())
                return finish(ImportOutcome::Stopped);
            continue;
        }
        // A write the session's standing refused ends the run: no record may go on without it.
        if (failing < 0 || db::isStandingRefusal(details) ||
            !(e.hooks.continueAfterError && e.hooks.continueAfterError(details)))
            return finish(ImportOutcome::Failed, details);
        staged.removeOne(failing);
    }
}

void Run::applyStaged(RecordSource& source, const QList<qint64>& staged, bool clear,
                      bool* stopRequested, qint64* failing)
{
    batch.emplace(a);
    failingRecord = failing;
    idBlocks.clear();
    purge();
    // The personnel purge is the clear: it deletes the persons the file does not hold.
    if (clear && !isPersonnel()) clearTable();
    // The conditions are read inside the transaction, after the purge: a bracketed list sees the
    // table as the run leaves it, and a run started afresh reads its lists again.
    bracketLists.clear();
    e.progress.label.clear();
    e.progress.stepCount = 0;
    for (const qint64 index : staged) {
        if (e.hooks.cancelRequested && e.hooks.cancelRequested()) {
            *stopRequested = true;
            return;
        }
        e.progress.index = index;
        *failing = index;
        const QByteArrayView record = source.record(index);
        if (!conditionsHold(record)) {
            *failing = -1;
            tick();
            continue;
        }
        if (!importRecord(record)) {
            ++otherRegion;
            *failing = -1;
            tick();
            continue;
        }
        if (hasArrays) {
            const QString key = recordKey(record);
            if (!key.isEmpty())
                ReadArrayFields(fields, source.device(index, fields), a, table, key);
        }
        *failing = -1;
        ++applied;
        e.progress.applied = applied;
        tick();
    }
    flushAll();
    returnUnusedIds();
    tick(true);
    rebuild();
    batch->commit();
    batch.reset();
    purgeDone = true;
    if (e.analyseAfterRecords > 0 && applied >= e.analyseAfterRecords) {
        // The planner's counts of the tables the import filled are stale now.
        QStringList written{table.toLower()};
        if (isPersonnel())
            for (const char* t : {"p_master_1_mad", "p_master_1_kpa"})
                if (hasTable(QLatin1String(t))) written << QLatin1String(t);
        try {
            db::analyseIndexedColumns(a, written);
        } catch (const db::DbError&) {
            // The rows are written; the statistics follow with the server's own analysis.
        }
    }
    if (e.hooks.committed) e.hooks.committed(1);
}

} // namespace

ImportMapRow importMapRow(const db::Row& row)
{
    ImportMapRow m;
    m.id = row.integer(QStringLiteral("id"));
    m.schema_id = row.integer(QStringLiteral("schema_id"));
    m.import_type = int(row.integer(QStringLiteral("import_type"), 1));
    for (int k = 0; k < 3; ++k) {
        m.master_field[k] = row.integer(QStringLiteral("master_field%1").arg(k + 1));
        m.master_field_name[k] =
            row.text(QStringLiteral("master_field_name%1").arg(k + 1)).trimmed();
    }
    return m;
}

ImportMapRow importMapRow(db::Connection& a, qint64 mapId)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT m.*, (SELECT field_name FROM al_fields WHERE id = m.master_field1) "
                       "AS master_field_name1, (SELECT field_name FROM al_fields WHERE id = "
                       "m.master_field2) AS master_field_name2, (SELECT field_name FROM al_fields "
                       "WHERE id = m.master_field3) AS master_field_name3 FROM al_import_maps m "
                       "WHERE m.id = ?"),
        {mapId});
    return rows.isEmpty() ? ImportMapRow() : importMapRow(rows[0]);
}

QString fileDoesNotFitMessage(qint64 recordLength)
{
    return QStringLiteral("اين فايل متناسب با شماي ورود داده نيست حجم آن بايد ضريبي از  ") +
           QString::number(recordLength) + QStringLiteral("  باشد ");
}

ImportResult Timport::RunImport(db::Connection& a, const QString& tableName,
                                const ImportMapRow& map, const QString& fileName, qint64 from,
                                qint64 to, int personCode, int yearId, int keepToRegion)
{
    Run run(*this, a, tableName, map, from, to, personCode, yearId, keepToRegion);
    try {
        return run.run(fileName);
    } catch (const std::exception& ex) {
        return run.failed(QString::fromStdString(ex.what()));
    }
}

} // namespace exchange
