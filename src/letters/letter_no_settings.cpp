#include "letters/letter_no_settings.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "server/letter_numbers.h"

namespace letters
{

namespace
{

QVariant number(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty() ? QVariant() : QVariant(v.toLongLong());
}

QVariant text(const QString& t)
{
    return t.isEmpty() ? QVariant() : QVariant(t);
}

void store(db::Connection& a, int regionId, LetterMngRow& row)
{
    const QString limit = a.dialect().quoteIdentifier(QStringLiteral("limit"));
    const QVariantList values{row.allSystems ? 1 : 0, row.automatic ? 1 : 0, text(row.pishnevis),
                              number(row.serial),     number(row.step),      number(row.limit),
                              text(row.pasnevis)};
    if (!row.id.isNull()) {
        QVariantList params{server::kLetterSystemId, regionId};
        params << values << row.id;
        if (a.exec(QStringLiteral("UPDATE al_letter_mng SET system_id = ?, region_id = ?, "
                                  "all_systems = ?, automatic = ?, pishnevis = ?, serial = ?, "
                                  "step = ?, %1 = ?, pasnevis = ? WHERE id = ?")
                       .arg(limit),
                   params) > 0)
            return;
    }
    QVariantList params{server::kLetterSystemId, regionId};
    params << values;
    row.id = a.query(QStringLiteral("INSERT INTO al_letter_mng (system_id, region_id, "
                                    "all_systems, automatic, pishnevis, serial, step, %1, "
                                    "pasnevis) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id")
                         .arg(limit),
                     params)
                 .first()
                 .toLongLong();
}

} // namespace

LetterMngRow loadLetterMng(db::Connection& a, int regionId)
{
    const db::Rows rows = a.query(
        QStringLiteral("SELECT id, system_id, all_systems, automatic, pishnevis, serial, step, "
                       "%1, pasnevis FROM al_letter_mng WHERE region_id = ? AND "
                       "(system_id = ? OR all_systems = 1) "
                       "ORDER BY COALESCE(all_systems, 0) DESC, id")
            .arg(a.dialect().quoteIdentifier(QStringLiteral("limit"))),
        {regionId, server::kLetterSystemId});
    LetterMngRow row;
    if (rows.isEmpty()) return row;
    const auto& r = rows[0];
    row.id = r[QStringLiteral("id")].toLongLong();
    row.systemId = r[QStringLiteral("system_id")].toInt();
    row.allSystems = r[QStringLiteral("all_systems")].toInt() != 0;
    row.automatic = r[QStringLiteral("automatic")].toInt() != 0;
    row.pishnevis = r[QStringLiteral("pishnevis")].toString();
    row.serial = number(r[QStringLiteral("serial")]);
    row.step = number(r[QStringLiteral("step")]);
    row.limit = number(r[QStringLiteral("limit")]);
    row.pasnevis = r[QStringLiteral("pasnevis")].toString();
    return row;
}

LetterMngRow saveLetterMng(db::Connection& a, int regionId, LetterMngRow row)
{
    row.systemId = server::kLetterSystemId;
    db::Tx tx(a);
    try {
        db::Tx first(a);
        LetterMngRow attempt = row;
        store(a, regionId, attempt);
        first.commit();
        tx.commit();
        return attempt;
    } catch (const db::DbError&) {
        // the savepoint has rolled the first attempt back
    }
    a.exec(QStringLiteral("DELETE FROM al_letter_mng WHERE region_id = ? AND system_id = ? AND "
                          "id <> ?"),
           {regionId, server::kLetterSystemId, row.id.isNull() ? QVariant(0LL) : row.id});
    store(a, regionId, row);
    tx.commit();
    return row;
}

} // namespace letters
