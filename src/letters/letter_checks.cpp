/*
 * Decides whether a letter row may be stored and works out its teaching group and section while
 * doing so. checkRowEntry takes its checks in a fixed order and throws at the first that fails;
 * the lookups it uses for group and section each fetch one number and treat 0 as none.
 * ruleCheckEnabled stands apart and reads a switch from the parameters.
 */
#include "letters/letter_checks.h"

#include "core/abort.h"
#include "db/connection.h"
#include "db/parameters.h"
#include "server/common/region_reach.h"

namespace letters
{

namespace
{

// A blank key gives 0 without a query, which the callers read as no group or section.
int intOf(db::Connection& a, const QString& sql, const QVariant& key)
{
    if (key.isNull() || key.toString().trimmed().isEmpty()) return 0;
    return a.scalar(sql, {key.toLongLong()}).toInt();
}

bool isBlank(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

} // namespace

int postTrainGroup(db::Connection& a, const QVariant& postId)
{
    return intOf(
        a, QStringLiteral("SELECT COALESCE(train_group_id, 0) FROM al_organ_posts WHERE id = ?"),
        postId);
}

int fieldTrainGroup(db::Connection& a, const QVariant& fieldId)
{
    return intOf(
        a, QStringLiteral("SELECT COALESCE(train_group_id, 0) FROM al_train_fields WHERE id = ?"),
        fieldId);
}

int orgSection(db::Connection& a, const QVariant& orgId)
{
    return intOf(a, QStringLiteral("SELECT COALESCE(section_id, 0) FROM b_orgs WHERE id = ?"),
                 orgId);
}

bool postGroupMayCombine(int group)
{
    switch (group) {
    case 53:
    case 78:
    case 79:
    case 83:
    case 84:
    case 87:
        return true;
    default:
        return false;
    }
}

// The state is written while the checks run, so a row refused at a later step still leaves the new
// group, and perhaps the new section, in it.
int checkRowEntry(db::Connection& a, const RowEntry& row, EntryState& state)
{
    if (isBlank(row.orgId)) throw Abort(QStringLiteral("واحد سازماني را مشخص نماييد"));
    // The rule the unit picker offers, for a code typed as well.
    if (!server::unitOfRegion(a, row.orgId, row.regionId))
        throw Abort(QStringLiteral("واحد سازماني انتخاب شده در اين منطقه وجود ندارد"));
    if (isBlank(row.postId)) throw Abort(QStringLiteral("پست را مشخص نماييد"));
    // Derived afresh at every save: a group kept from an earlier post or field would be stored
    // with a row whose post or field has changed since.
    state.currentGroup = postTrainGroup(a, row.postId);
    // A post without a group of its own takes the group of the teaching field, which makes the
    // field compulsory.
    if (state.currentGroup == 0) {
        if (isBlank(row.trainFieldId))
            throw Abort(QStringLiteral("براي اين پست بايد رشته تدريس را مشخص نماييد"));
        state.currentGroup = fieldTrainGroup(a, row.trainFieldId);
    }
    if (state.currentGroup == 0)
        throw Abort(QStringLiteral("گروه تدريس مرتبط با پست يا رشته تدريس مشخص نشده است"));
    // Post group 20 with field group 12 is refused, post group 53 with field group 12 passes, and
    // a post without a group has nothing to disagree with.
    if (row.trainFieldId.toLongLong() > 0) {
        const int f = fieldTrainGroup(a, row.trainFieldId);
        const int p = postTrainGroup(a, row.postId);
        if (p != 0 && p != f && !postGroupMayCombine(p))
            throw Abort(
                QStringLiteral("گروه تدريس مربوط به پست و رشته تدريس انتخاب شده مطابقت ندارد"));
    }
    // The section of the row's own unit, as for the group: a section kept from another unit
    // would let a unit without one pass.
    state.currentSection = orgSection(a, row.orgId);
    if (state.currentSection == 0)
        throw Abort(QStringLiteral("مقطع واحد سازماني انتخاب شده مشخص نشده است"));
    if (isBlank(row.hours)) throw Abort(QStringLiteral("ساعت را مشخص نماييد"));
    if (row.hours.toLongLong() < 1)
        throw Abort(QStringLiteral("مقدار معتبري براي ساعت وارد نماييد"));
    if (isBlank(row.trainTypeId)) throw Abort(QStringLiteral("نوع را مشخص نماييد"));
    if (!row.startDate.isValid()) throw Abort(QStringLiteral("تاريخ شروع را مشخص نماييد"));
    if (!row.endDate.isValid()) throw Abort(QStringLiteral("تاريخ پايان را مشخص نماييد"));
    // Equal dates pass, so a row may last one day.
    if (row.startDate > row.endDate)
        throw Abort(QStringLiteral("تاريخ شروع بايد كوچكتر از تاريخ پايان باشد"));
    return state.currentGroup;
}

bool ruleCheckEnabled(db::Connection& a)
{
    bool ok = false;
    const int v =
        db::GetParameterValue(a, QStringLiteral("CHECKSIGNIFICATION")).trimmed().toInt(&ok);
    // "0" switches the check off, "2" leaves it on, and text such as "x" fails the conversion and
    // leaves it on too.
    return (ok ? v : 1) > 0;
}

} // namespace letters
