/*
 * Holds the wizard's rules and its saving, with no widgets involved. templateRows turns a template
 * into editable rows, setWizardCode keeps code and name of a row in step, and the two check
 * functions look for gaps before anything is written. checkWizardRows also works out the teaching
 * group of each row, so it has to run before saveWizardLetter, which stores that group. Saving
 * tests the region again, then puts the header, the rows and the summary update into one
 * transaction that is committed only if the letter rules report no error.
 */
#include "letters/sign_wizard_logic.h"

#include "core/abort.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/transaction.h"
#include "db/values.h"
#include "letters/letter_checks.h"
#include "letters/letter_store.h"
#include "server/common/region_reach.h"
#include "server/common/school_year.h"
#include "server/letters/letter_writes.h"

#include <QDateTime>

namespace letters
{

namespace
{
bool empty(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// A code as stored: null when empty.
QVariant code(const QVariant& v)
{
    return empty(v) ? QVariant() : QVariant(v.toLongLong());
}

// A status as stored: null when empty or 0.
QVariant status(const QVariant& v)
{
    return empty(v) || v.toLongLong() == 0 ? QVariant() : QVariant(v.toLongLong());
}

QVariant day(const QDate& d)
{
    return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
}

// 0 covers both no field and a field without a section; checkWizardRows then leaves the section
// comparison out.
int fieldSection(db::Connection& a, const QVariant& fieldId)
{
    if (empty(fieldId)) return 0;
    return a
        .scalar(QStringLiteral("SELECT COALESCE(section_id, 0) FROM al_train_fields "
                               "WHERE id = ?"),
                {fieldId.toLongLong()})
        .toInt();
}
} // namespace

// The names are put into SQL text, because a table cannot be a bound parameter, so they must stay
// fixed words chosen here and not come from input.
QString wizardListTable(WizardList list)
{
    switch (list) {
    case WizardList::Posts:
        return QStringLiteral("al_organ_posts");
    case WizardList::Fields:
        return QStringLiteral("al_train_fields");
    case WizardList::HourTypes:
        return QStringLiteral("b_train_hour_types");
    case WizardList::PayStates:
        return QStringLiteral("b_employee_states");
    case WizardList::PersoneliStates:
        return QStringLiteral("b_personeli_states");
    case WizardList::TovraStates:
        return QStringLiteral("b_tovra_states");
    }
    return QString();
}

QString wizardCodeName(db::Connection& a, WizardList list, const QVariant& code)
{
    if (empty(code)) return QString();
    bool ok = false;
    const qint64 key = code.toLongLong(&ok);
    if (!ok) return QString();
    return a
        .scalar(QStringLiteral("SELECT name FROM %1 WHERE id = ?").arg(wizardListTable(list)),
                {key})
        .toString();
}

void setWizardCode(db::Connection& a, WizardRow& row, WizardList list, const QVariant& value)
{
    // The name is looked up before the row is touched, so a failing query leaves code and name as
    // they were. An empty value clears both. A code is stored even when no name is found for it.
    const QVariant c = code(value);
    const QString name = wizardCodeName(a, list, c);
    switch (list) {
    case WizardList::Posts:
        row.postId = c;
        row.postName = name;
        return;
    case WizardList::Fields:
        row.trainFieldId = c;
        row.trainFieldName = name;
        return;
    case WizardList::HourTypes:
        row.hoursTypeId = c;
        row.hoursTypeName = name;
        return;
    case WizardList::PayStates:
        row.statusInHokm = c;
        row.employeeStatusName = name;
        return;
    case WizardList::PersoneliStates:
        row.statusInPersoneli = c;
        row.personeliStatusName = name;
        return;
    case WizardList::TovraStates:
        row.statusInTovra = c;
        row.tovraStatusName = name;
        return;
    }
}

QList<WizardRow> templateRows(db::Connection& a, const QVariant& templateId, const QVariant& yearId)
{
    QList<WizardRow> out;
    if (empty(templateId)) return out;
    // The bounds of the school year are only a proposal for the dates. If the year has none, the
    // dates stay invalid and checkWizardRows demands them.
    const auto year = server::schoolYearBoundsOf(a, yearId.toInt());
    const db::Rows rows = a.query(
        QStringLiteral("SELECT id, post_id, train_field_id, hours, hour_type_id, status_in_hokm, "
                       "status_in_personeli, status_in_tovra FROM b_sign_template_details "
                       "WHERE template_id = ? ORDER BY id"),
        {templateId.toLongLong()});
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        WizardRow w;
        w.templateRowId = r.integer(QStringLiteral("id"));
        const char* const columns[] = {"post_id",        "train_field_id",      "hour_type_id",
                                       "status_in_hokm", "status_in_personeli", "status_in_tovra"};
        // The position in columns is the WizardList value: 0 reads post_id into Posts, 2 reads
        // hour_type_id into HourTypes. A change in the order of the enum has to be made in columns
        // as well.
        for (int l = 0; l < 6; ++l)
            setWizardCode(a, w, WizardList(l), r[QLatin1String(columns[l])]);
        w.hours = code(r[QStringLiteral("hours")]);
        if (year) {
            w.startDate = year->first;
            w.endDate = year->last;
        }
        out << w;
    }
    return out;
}

// Group 0 means that the post has no teaching group, so all fields are offered; group 5 gives only
// those with train_group_id 5.
QString teachingFieldsSql(int postGroup)
{
    return postGroup == 0
               ? QStringLiteral("SELECT * FROM al_train_fields ORDER BY id")
               : QStringLiteral("SELECT * FROM al_train_fields WHERE train_group_id = %1 "
                                "ORDER BY id")
                     .arg(postGroup);
}

// Returns the first gap found, or empty text when nothing required is missing. Letter number and
// date are not demanded.
QString checkWizardHeader(const WizardHeader& header, int rowCount)
{
    if (rowCount == 0) return QStringLiteral("هيچ رديفي براي ابلاغ مشخص نشده است");
    if (empty(header.yearId)) return QStringLiteral("سال تحصيلي مشخص نشده است");
    if (empty(header.regionId)) return QStringLiteral("منطقه ابلاغ مشخص نشده است");
    if (empty(header.orgId)) return QStringLiteral("واحد سازماني مشخص نشده است");
    if (empty(header.personnelId)) return QStringLiteral("پرسنل مشخص نشده است");
    return QString();
}

// Goes through every row and collects all errors, so the user sees them together; one row can have
// several. An empty result is what lets the form go on to saving.
QList<WizardRowError> checkWizardRows(db::Connection& a, const WizardHeader& header,
                                      QList<WizardRow>& rows)
{
    QList<WizardRowError> errors;
    const int unitSection = orgSection(a, header.orgId);
    for (int i = 0; i < rows.size(); ++i) {
        WizardRow& r = rows[i];
        const auto fail = [&](const QString& message) { errors.append({i + 1, message}); };
        const bool hasField = !empty(r.trainFieldId);

        // Cleared first, or a group from an earlier check could outlive a change of post or field.
        r.trainGroupId = QVariant();
        if (empty(r.postId)) {
            fail(QStringLiteral("پست مشخص نشده است"));
        } else {
            // The post's own group wins and the field's group only fills in. Post group 5 with a
            // field of group 5 gives 5; post group 0 with a field of group 7 gives 7. Post group 5
            // with a field of group 7 keeps 5 but reports the mismatch. Post group 0 without a
            // field brings two errors, the missing field and the missing group.
            const int postGroup = postTrainGroup(a, r.postId);
            int group = postGroup;
            if (group == 0) {
                if (!hasField)
                    fail(QStringLiteral("براي اين پست بايد رشته تدريس را مشخص نماييد"));
                else
                    group = fieldTrainGroup(a, r.trainFieldId);
            }
            if (group == 0)
                fail(QStringLiteral("گروه تدريس مرتبط با پست يا رشته تدريس مشخص نشده است"));
            else
                r.trainGroupId = group;
            if (hasField && postGroup != 0 && postGroup != fieldTrainGroup(a, r.trainFieldId))
                fail(
                    QStringLiteral("گروه تدريس مربوط به پست و رشته تدريس انتخاب شده مطابقت ندارد"));
        }

        if (unitSection == 0) {
            fail(QStringLiteral("مقطع واحد سازماني انتخاب شده مشخص نشده است"));
        } else if (hasField) {
            const int section = fieldSection(a, r.trainFieldId);
            if (section > 0 && section != unitSection)
                fail(QStringLiteral(
                    "مقطع مربوط به واحد سازماني و رشته تدريس انتخاب شده مطابقت ندارد"));
        }

        if (empty(r.hours))
            fail(QStringLiteral("ساعت را مشخص نماييد"));
        else if (r.hours.toLongLong() < 1)
            fail(QStringLiteral("مقدار معتبري براي ساعت وارد نماييد"));

        if (empty(r.hoursTypeId)) fail(QStringLiteral("نوع ساعت را مشخص نماييد"));

        if (!r.startDate.isValid()) fail(QStringLiteral("تاريخ شروع را مشخص نماييد"));
        if (!r.endDate.isValid()) fail(QStringLiteral("تاريخ پايان را مشخص نماييد"));
        // Equal dates pass, so a row may last a single day.
        if (r.startDate.isValid() && r.endDate.isValid() && r.startDate > r.endDate)
            fail(QStringLiteral("تاريخ شروع بايد كوچكتر از تاريخ پايان باشد"));
    }
    return errors;
}

int wizardRegionFor(db::Connection& a, const foundation::Session& s)
{
    return foundation::dataRegionOf(a, s);
}

namespace
{
// Refuses a header of a region the session may not write, or a unit or person of another
// region than the header's.
void checkWizardRegion(db::Connection& a, const foundation::Session& session,
                       const WizardHeader& header)
{
    // The pickers already limit the choice, but the header's values are tested again here, right
    // before writing. A session whose own region is 0 is not held to one region, yet unit and
    // person still have to belong to the header's region.
    const int region = header.regionId.toInt();
    const int own = wizardRegionFor(a, session);
    if (own != 0 && region != own)
        throw Abort(QStringLiteral("ابلاغ منطقه ديگر را نمي توانيد تغيير دهيد"));
    if (!server::unitOfRegion(a, header.orgId, region))
        throw Abort(QStringLiteral("واحد انتخاب شده از واحدهاي منطقه جاري نيست"));
    if (!personInRegion(a, header.personnelId, region))
        throw Abort(QStringLiteral("پرسنل انتخاب شده در اين منطقه وجود ندارد"));
}

int number(const QVariant& v)
{
    return empty(v) ? 0 : v.toInt();
}
} // namespace

// Throws Abort for a wrong region, unit or person. Refused rows are not thrown but returned in
// ruleErrors, with headerId 0 and no row ids, so a caller has to look at ruleErrors before taking
// the letter as saved.
WizardSaved saveWizardLetter(db::Connection& a, const foundation::Session& session,
                             const WizardHeader& header, const QList<WizardRow>& rows)
{
    checkWizardRegion(a, session, header);
    WizardSaved saved;
    const qint64 person = header.personnelId.toLongLong();
    const int year = header.yearId.toInt();
    const int region = header.regionId.toInt();
    const int userId = session.UserId;
    const bool checkRows = ruleCheckEnabled(a);

    // Opened after the region check. Leaving the function before commit, by an exception or by the
    // return for rule errors, undoes the writes below, a new header included.
    db::Tx tx(a);
    // One header per person, school year and region: an existing one takes the new rows.
    saved.headerId = server::headerForPerson(a, person, year, region, header.letterNo,
                                             header.letterDate, userId, &saved.newHeader);
    // Read back instead of taken from the form, because an existing header may hold another number
    // and date, and the rules are to see the stored ones.
    const db::Rows head = a.query(
        QStringLiteral("SELECT letterno, letterdate FROM b_significations_head WHERE id = ?"),
        {saved.headerId});

    for (int i = 0; i < rows.size(); ++i) {
        const WizardRow& r = rows[i];
        const qint64 id =
            db::GetNextSeqId(a, QStringLiteral("SIGNIFICATIONSDETAIL"),
                             QStringLiteral("b_significations_detail"), QStringLiteral("id"));
        if (checkRows) {
            // The row as the letter form checks a new row of this header.
            SignHInfoInput in;
            in.hid = saved.headerId;
            in.rowId = id;
            in.hours = number(r.hours);
            in.orgId = header.orgId.toLongLong();
            in.trainFieldId = number(r.trainFieldId);
            in.trainGroupId = number(r.trainGroupId);
            in.trainTypeId = number(r.hoursTypeId);
            in.startDate = r.startDate;
            in.endDate = r.endDate;
            in.postId = number(r.postId);
            in.statusInHokm = number(status(r.statusInHokm));
            RuleCheckRow c;
            c.letterNo = head[0].text(QStringLiteral("letterno"));
            c.letterDate = db::toDate(head[0][QStringLiteral("letterdate")]);
            c.yearId = year;
            c.regionId = region;
            c.personnelId = person;
            c.summary = findSignHInfo(a, in);
            c.orgId = in.orgId;
            c.trainFieldId = in.trainFieldId;
            c.trainTypeId = in.trainTypeId;
            c.startDate = r.startDate;
            c.endDate = r.endDate;
            c.trainGroupId = in.trainGroupId;
            c.hours = in.hours;
            c.statusInHokm = in.statusInHokm;
            c.postId = in.postId;
            c.statusInPersoneli = number(status(r.statusInPersoneli));
            c.statusInTovra = number(status(r.statusInTovra));
            c.id = id;
            c.userId = userId;
            c.thisRegion = session.RegionId;
            // An error does not stop the loop: the row is still inserted and the next ones are
            // checked too, so the user gets the errors of all rows in one go. The number is i + 1,
            // as in checkWizardRows.
            for (const RuleError& e : checkRules(a, c))
                saved.ruleErrors.append({i + 1, e.message});
        }
        // Each row takes the unit of the header and starts with isconfirmed 0. Empty codes become
        // null here, while the rule check above sees them as 0.
        a.exec(QStringLiteral("INSERT INTO b_significations_detail (id, hid, org_id, "
                              "train_field_id, train_type_id, start_date, end_date, "
                              "train_group_id, hours, status_in_hokm, post_id, "
                              "status_in_personeli, status_in_tovra, isconfirmed) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
               {id, saved.headerId, header.orgId.toLongLong(), code(r.trainFieldId),
                code(r.hoursTypeId), day(r.startDate), day(r.endDate), code(r.trainGroupId),
                code(r.hours), status(r.statusInHokm), code(r.postId), status(r.statusInPersoneli),
                status(r.statusInTovra)});
        recTableLog(a, QStringLiteral("b_significations_detail"), id, QStringLiteral("UPDATE"),
                    userId);
        saved.rowIds << id;
    }
    if (!saved.ruleErrors.isEmpty()) {
        // Rolled back: the rows that passed are not issued without the others.
        saved.headerId = 0;
        saved.rowIds.clear();
        return saved;
    }
    // Comes after the last insert so that the new rows are already there, and before the commit so
    // that it takes effect together with them.
    updateSignHInfo(a, saved.headerId);
    tx.commit();
    return saved;
}

} // namespace letters
