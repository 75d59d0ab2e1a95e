/*
 * Creates the missing letter headers of a region for one year and offers this as the procedure
 * Usp_ImportHeadSign. The procedure only unpacks its two arguments; importHeadSign selects the
 * persons, inserts a header for each and returns the count, which becomes the procedure's return
 * value.
 */
#include "server/common/proc_parameters.h"

#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/parameters.h"
#include "db/procedures.h"
#include "db/transaction.h"

namespace server
{

int importHeadSign(db::Connection& a, int regionId, int yearId)
{
    db::Tx tx(a);
    // toInt gives 0 when the parameter is empty or no number, and the headers then carry state 0.
    const int state = db::ParameterValue(a, QStringLiteral("THISSTATE")).trimmed().toInt();
    // A null f_hes counts as 0 and leaves the person out. NOT EXISTS makes a repeated run
    // harmless: with five persons of whom two have a header for the year, the first run returns 3
    // and the next one 0.
    const db::Rows persons = a.query(
        QStringLiteral(
            "SELECT p.f_cod FROM p_master_1 p WHERE p.f_mna = ? AND COALESCE(p.f_hes, 0) = 1 "
            "AND NOT EXISTS (SELECT 1 FROM b_significations_head h WHERE h.personnel_id = p.f_cod "
            "AND h.year_id = ?) ORDER BY p.f_cod"),
        {regionId, yearId});
    // Taken once, so that all headers of a run carry the same change date.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < persons.size(); ++i) {
        const qint64 id =
            db::GetNextSeqId(a, QStringLiteral("SIGNIFICATIONSHEAD"),
                             QStringLiteral("b_significations_head"), QStringLiteral("id"));
        a.exec(QStringLiteral("INSERT INTO b_significations_head (id, personnel_id, year_id, "
                              "region_id, state_id, "
                              "isconfirmed, lastchangedate) VALUES (?, ?, ?, ?, ?, 0, ?)"),
               {id, persons[i]["f_cod"], yearId, regionId, state, now});
    }
    tx.commit();
    return persons.size();
}

void registerParameterProcedures(db::ProcedureRegistry& registry)
{
    registry.add({QStringLiteral("Usp_ImportHeadSign"),
                  {{QStringLiteral("@region_id"), QStringLiteral("int"), QVariant(), false, true},
                   {QStringLiteral("@year_id"), QStringLiteral("int"), QVariant(), false, true}},
                  [](db::Connection& a, db::ProcCall& call) {
                      call.result.returnValue =
                          importHeadSign(a, call[QStringLiteral("@region_id")].toInt(),
                                         call[QStringLiteral("@year_id")].toInt());
                  }});
}

} // namespace server
