/*
 * Recognises one fixed SQL batch, takes its values out and produces its effect with bound
 * statements of its own. parseNewOrgRequest reads the outer exec call, unquotes its string and
 * hands it to parseInner, where a Matcher walks the tokens against a fixed pattern;
 * runNewOrgRequest then writes the result in one transaction. Inside, a refusal travels as a
 * thrown RequestRefusal, which the two entry points turn into an error text or a fault packet. Two
 * further functions let an operator list and confirm what was written.
 */
#include "new_org_request.h"

#include "db/sql_tokenizer.h"
#include "fault_text.h"
#include "platform/data_packet.h"
#include "site_service.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace site
{

namespace
{

const QString kRequestRefused = QStringLiteral("درخواست واحد جديد پذيرفته نشد: ");
// Bounds the inserts that one request can cause: the 401st property is refused.
constexpr int kMaxProperties = 400;
constexpr int kMaxName = 200;

struct RequestTok {
    db::SqlTokenKind kind;
    QString text;
};

// Thrown by the helpers and caught in parseNewOrgRequest and runNewOrgRequest; text is the reason
// without the common prefix.
struct RequestRefusal {
    QString text;
};

QList<RequestTok> tokens(const QString& text)
{
    QList<RequestTok> out;
    for (const db::SqlToken& t : db::tokenizeSql(text, db::SqlDialect::SqlServer)) {
        if (db::isSqlTrivia(t.kind)) continue;
        if (!t.closed) throw RequestRefusal{QStringLiteral("متن يا توضيح بسته نشده است")};
        out.append({t.kind, t.text(text).toString()});
    }
    return out;
}

// The value of a '...' or N'...' literal.
QString unquote(const QString& literal)
{
    QString s = literal;
    if (s.startsWith(QLatin1Char('N')) || s.startsWith(QLatin1Char('n'))) s.remove(0, 1);
    // The size test catches a lone quote, which both starts and ends with one.
    if (s.size() < 2 || !s.startsWith(QLatin1Char('\'')) || !s.endsWith(QLatin1Char('\'')))
        throw RequestRefusal{QStringLiteral("متن نامعتبر است")};
    // N'a''b' becomes a'b. The same step turns the doubled quotes inside the outer exec string
    // into the plain quotes of the inner batch.
    return s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// A cursor over the tokens that moves forward only. expect() throws at the first mismatch and puts
// nothing back, so a matcher that has thrown cannot be used for another try.
class Matcher
{
public:
    explicit Matcher(QList<RequestTok> t) : t_(std::move(t)) {}

    // Words, punctuation and @names of the pattern, blank-separated; $S takes a text, $N a
    // whole number, 'X' a text equal to X.
    void expect(const char* pattern, QStringList* texts = nullptr, QList<qint64>* numbers = nullptr)
    {
        for (const QString& p :
             QString::fromLatin1(pattern).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (at_ >= t_.size()) throw RequestRefusal{QStringLiteral("متن ناتمام است")};
            const RequestTok& t = t_[at_++];
            if (p == QLatin1String("$S")) {
                if (t.kind != db::SqlTokenKind::String || t.text.startsWith(QLatin1Char('N')))
                    throw RequestRefusal{QStringLiteral("متن انتظار مي رفت")};
                // texts, like numbers below, must be given when the pattern asks for such a value.
                // Both are appended to and not cleared here.
                texts->append(unquote(t.text));
            } else if (p == QLatin1String("$N")) {
                // toLongLong fails on a fraction such as 1.5 and on a number beyond 64 bits, so
                // both are refused.
                bool ok = false;
                const qint64 v = t.text.toLongLong(&ok);
                if (t.kind != db::SqlTokenKind::Number || !ok)
                    throw RequestRefusal{QStringLiteral("عدد انتظار مي رفت")};
                numbers->append(v);
            } else if (p.startsWith(QLatin1Char('\''))) {
                if (t.kind != db::SqlTokenKind::String ||
                    unquote(t.text).compare(p.mid(1, p.size() - 2), Qt::CaseInsensitive) != 0)
                    throw RequestRefusal{QStringLiteral("متن نامنتظر: ") + t.text.left(40)};
            } else if (t.text.compare(p, Qt::CaseInsensitive) != 0 ||
                       t.kind == db::SqlTokenKind::String ||
                       t.kind == db::SqlTokenKind::QuotedName) {
                throw RequestRefusal{QStringLiteral("نشانه نامنتظر: ") + t.text.left(40)};
            }
        }
    }
    // Looks without consuming, so that parseInner can choose between one more property and the
    // closing lines.
    bool nextIs(const char* word) const
    {
        return at_ < t_.size() && t_[at_].kind == db::SqlTokenKind::Word &&
               t_[at_].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool atEnd() const { return at_ >= t_.size(); }

private:
    QList<RequestTok> t_;
    qsizetype at_ = 0;
};

// The batch is a fixed opening, zero or more property inserts and a fixed ending, with nothing
// after it.
NewOrgRequest parseInner(const QString& inner)
{
    Matcher m(tokens(inner));
    NewOrgRequest r;
    QStringList texts;
    QList<qint64> numbers;
    // The pieces join into one pattern, so each but the last needs its trailing blank. Captures
    // come in pattern order: name, region, address type.
    m.expect("declare @next_id as bigint "
             "select @next_id = nextval from al_seqs where seqname = 'NEWORG' "
             "insert into kx_new_orgs ( id , name , region_id , address_type_id , request_date ) "
             "select @next_id , $S , $N , $N , getdate ( ) "
             "delete from kx_org_properties where org_id = @next_id",
             &texts, &numbers);
    r.name = texts.value(0);
    r.regionId = numbers.value(0);
    r.addressTypeId = numbers.value(1);
    // A name of blanks alone is refused, but the name is measured and kept as sent, untrimmed.
    if (r.name.trimmed().isEmpty() || r.name.size() > kMaxName)
        throw RequestRefusal{QStringLiteral("نام واحد نامعتبر است")};
    while (m.nextIs("insert")) {
        // expect() appends, so without the clearing value(0) would still give the unit's name and
        // region.
        texts.clear();
        numbers.clear();
        m.expect("insert into kx_org_properties ( org_id , type , master_id , description ) "
                 "values ( @next_id , $S , $N , null )",
                 &texts, &numbers);
        // Compared and stored in lower case: ORGAN is kept as organ.
        const QString type = texts.value(0).toLower();
        if (!QStringList{QStringLiteral("organ"), QStringLiteral("section"), QStringLiteral("sex"),
                         QStringLiteral("nobat")}
                 .contains(type))
            throw RequestRefusal{QStringLiteral("نوع مشخصه نامعتبر است: ") + type.left(20)};
        if (r.properties.size() >= kMaxProperties)
            throw RequestRefusal{QStringLiteral("مشخصات بيش از اندازه است")};
        r.properties.append({type, numbers.value(0)});
    }
    m.expect("set @next_id = @next_id + 1 "
             "update al_seqs set nextval = @next_id where seqname = 'NEWORG'");
    if (!m.atEnd()) throw RequestRefusal{QStringLiteral("متن اضافه پس از درخواست")};
    return r;
}

// Binds the values in order to the ? marks. A failed prepare or exec throws, which makes
// runNewOrgRequest roll back; out, when given, takes over the query so that its rows can be read.
void exec(QSqlDatabase& db, const QString& sql, const QVariantList& values,
          QSqlQuery* out = nullptr)
{
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!ok || !q.exec()) throw RequestRefusal{q.lastError().text()};
    if (out) *out = std::move(q);
}

} // namespace

// Has three outcomes: nullopt for another kind of text, a filled request, or a blank request with
// *error set. *error is not cleared here, so the caller has to pass it in empty to tell the last
// two apart.
std::optional<NewOrgRequest> parseNewOrgRequest(const QString& text, QString* error)
{
    // Every other request is for the statement parser: it is not read twice.
    // It begins with exec (blanks and comments before it aside).
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    const QStringView head = QStringView(text).mid(start);
    // A leading - or / may open a comment before exec, so such text goes on to the tokenizer.
    if (!head.startsWith(QLatin1Char('-')) && !head.startsWith(QLatin1Char('/')) &&
        !head.startsWith(QLatin1String("exec"), Qt::CaseInsensitive))
        return std::nullopt;
    if (!text.contains(QLatin1String("sp_executesql"), Qt::CaseInsensitive)) return std::nullopt;
    QList<RequestTok> outer;
    try {
        outer = tokens(text);
    } catch (const RequestRefusal&) {
        return std::nullopt; // for the statement parser to refuse
    }
    if (outer.size() < 2 ||
        outer[0].text.compare(QLatin1String("exec"), Qt::CaseInsensitive) != 0 ||
        outer[1].text.compare(QLatin1String("sp_executesql"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // From here the text is known to be an sp_executesql call, so a mismatch is a refusal and no
    // longer a pass to the statement parser.
    try {
        if (outer.size() < 3 || outer[2].kind != db::SqlTokenKind::String)
            throw RequestRefusal{QStringLiteral("متن درخواست نيست")};
        // Semicolons may follow the string; parameters may not.
        for (qsizetype i = 3; i < outer.size(); ++i)
            if (outer[i].kind != db::SqlTokenKind::Semicolon)
                throw RequestRefusal{QStringLiteral("متن اضافه پس از درخواست")};
        return parseInner(unquote(outer[2].text));
    } catch (const RequestRefusal& r) {
        *error = kRequestRefused + r.text;
        return NewOrgRequest{};
    }
}

QByteArray runNewOrgRequest(QSqlDatabase& db, const NewOrgRequest& r)
{
    if (!db.transaction()) return SiteService::faultPacket(kRequestRefused + db.lastError().text());
    qint64 written = 0;
    try {
        const QString seq = QStringLiteral("NEWORG");
        // The update comes first: it takes the row's write lock before the id is read.
        QSqlQuery q(db);
        exec(db, QStringLiteral("UPDATE al_seqs SET nextval = nextval + 1 WHERE seqname = ?"),
             {seq}, &q);
        if (q.numRowsAffected() != 1)
            throw RequestRefusal{QStringLiteral("شماره واحد جديد در سايت تعريف نشده است")};
        // If nextval was 57, the update made it 58 and this gives 57, the same id the batch would
        // have taken.
        exec(db, QStringLiteral("SELECT nextval - 1 FROM al_seqs WHERE seqname = ?"), {seq}, &q);
        if (!q.next())
            throw RequestRefusal{QStringLiteral("شماره واحد جديد در سايت تعريف نشده است")};
        const qint64 id = q.value(0).toLongLong();
        exec(db,
             QStringLiteral(
                 "INSERT INTO kx_new_orgs (id, name, region_id, address_type_id, request_date) "
                 "VALUES (?, ?, ?, ?, ?)"),
             {id, r.name, r.regionId, r.addressTypeId, QDateTime::currentDateTime()});
        exec(db, QStringLiteral("INSERT INTO b_new_orgs (id, region_id, name) VALUES (?, ?, ?)"),
             {id, r.regionId, r.name});
        // Clears properties that may already stand under this id, as the batch itself does.
        exec(db, QStringLiteral("DELETE FROM kx_org_properties WHERE org_id = ?"), {id});
        for (const NewOrgRequest::Property& p : r.properties)
            exec(db,
                 QStringLiteral(
                     "INSERT INTO kx_org_properties (org_id, type, master_id, description) "
                     "VALUES (?, ?, ?, NULL)"),
                 {id, p.type, p.masterId});
        // Counts the two unit rows and the properties, so three properties give 5; the counter
        // update and the delete are left out.
        written = 2 + r.properties.size();
        if (!db.commit()) throw RequestRefusal{db.lastError().text()};
    } catch (const RequestRefusal& f) {
        // Takes back the counter's step too, so a refused request uses up no number.
        db.rollback();
        return SiteService::faultPacket(kRequestRefused + persianFaultText(f.text));
    }
    return platform::singleValuePacket(QStringLiteral("rows_affected"), written,
                                       platform::FieldType::Integer);
}

// A null admin_confirmed counts as not confirmed. A failed query gives an empty list, the same as
// no requests.
QStringList pendingNewOrgRequests(QSqlDatabase& db)
{
    QSqlQuery q(db);
    QStringList out;
    if (!q.exec(QStringLiteral("SELECT id, region_id, name, request_date FROM kx_new_orgs "
                               "WHERE COALESCE(admin_confirmed, 0) = 0 ORDER BY id")))
        return out;
    // The four texts go in through one arg() call, so a name that contains %1 is not taken for a
    // placeholder.
    while (q.next())
        out << QStringLiteral("%1\t%2\t%3\t%4")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString());
    return out;
}

bool confirmNewOrgRequest(QSqlDatabase& db, qint64 id, QString* error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE kx_new_orgs SET admin_confirmed = 1 WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    // Confirming twice succeeds, as the row is matched again; no row means that the id is unknown.
    if (q.numRowsAffected() != 1) {
        *error = QStringLiteral("no new-unit request %1").arg(id);
        return false;
    }
    return true;
}

} // namespace site
