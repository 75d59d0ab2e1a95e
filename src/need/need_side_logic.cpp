/*
 * Decides, without any widget, whether rows may be posted and what must happen along with the
 * post. The checks return a message, with an empty one meaning that the row passes, and leave
 * showing it to the caller. caregiverPost() works purely on the values and limits handed to it, so
 * readCaregiverLimits() has to supply the limits beforehand, and unconfirmPersonLetters() can
 * carry out the withdrawal it asks for.
 */
#include "need/need_side_logic.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "db/transaction.h"

namespace need
{

namespace
{
bool empty(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}
} // namespace

QString oneOutsourceRowMessage()
{
    return QStringLiteral("براي هر سال و واحد و گروه تدريس فقط يک سطر ذخيره کنيد");
}

QString outsourceRowProblem(const DataSet& d)
{
    if (empty(d.value(QStringLiteral("start_date"))))
        return QStringLiteral("تاريخ شروع خدمات مشخص نشده است");
    if (empty(d.value(QStringLiteral("end_date"))))
        return QStringLiteral("تاريخ پايان خدمات مشخص نشده است");
    if (empty(d.value(QStringLiteral("train_group_id"))))
        return QStringLiteral("گروه تدريس مشخص نشده است");
    if (empty(d.value(QStringLiteral("org_id")))) return QStringLiteral("واحد مشخص نشده است");
    // A null or non-numeric value converts to 0, so this one test also catches a missing figure.
    if (d.value(QStringLiteral("hours")).toDouble() == 0)
        return QStringLiteral("تعداد ساعت مشخص نشده است");
    if (d.value(QStringLiteral("cnt")).toInt() == 0)
        return QStringLiteral("تعداد پرسنل مشخص نشده است");
    return {};
}

bool isUniqueViolation(const db::DbError& e)
{
    // PostgreSQL's SQLSTATE, SQLite's extended codes of a unique index and a primary key.
    const QString code = e.nativeCode();
    if (code == QLatin1String("23505") || code == QLatin1String("2067") ||
        code == QLatin1String("1555"))
        return true;
    // Reached when the code is none of the three above. PostgreSQL can translate its messages, so
    // the phrase is a fallback and no replacement for the code.
    return e.text().contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive) ||
           e.text().contains(QLatin1String("duplicate key value"), Qt::CaseInsensitive);
}

// The figures follow the member order valInt2, valInt, valInt1: section 3 gives valInt2 1507,
// valInt 1508 and valInt1 79. In section 8 the first figure is the larger one (1522, then 1521),
// so the order must not be "tidied".
std::optional<SubjectTwoValues> subjectTwoValues(int sectionId)
{
    switch (sectionId) {
    case 3:
        return SubjectTwoValues{1507, 1508, 79};
    case 4:
        return SubjectTwoValues{1509, 1510, 79};
    case 5:
        return SubjectTwoValues{1511, 1512, 79};
    case 6:
        return SubjectTwoValues{1519, 1520, 79};
    case 7:
        return SubjectTwoValues{1523, 1524, 79};
    case 8:
        return SubjectTwoValues{1522, 1521, 79};
    case 25:
        return SubjectTwoValues{1529, 1569, 79};
    case 26:
        return SubjectTwoValues{8358, 8359, 79};
    default:
        return std::nullopt;
    }
}

CaregiverLimits readCaregiverLimits(db::Connection& a)
{
    CaregiverLimits limits;
    try {
        // An empty text skips just that limit, but one that is not a number ends the loop: with
        // MinMoragheb "x" and MaxMoragheb "7" the result stays 2 and 5. A database error keeps
        // what was read before it.
        for (auto [name, target] :
             {std::pair{"MinMoragheb", &limits.min}, std::pair{"MaxMoragheb", &limits.max}}) {
            const QString text = db::GetParameterValue(a, QLatin1String(name)).trimmed();
            if (text.isEmpty()) continue;
            bool ok = false;
            const int value = text.toInt(&ok);
            if (!ok) break;
            *target = value;
        }
    } catch (const db::DbError&) {
    }
    return limits;
}

void unconfirmPersonLetters(db::Connection& a, qint64 personnelId)
{
    const int year = db::GetParameterValue(a, QStringLiteral("THISYEAR")).trimmed().toInt();
    // One transaction covers headers and details. The second update finds its rows through the
    // header's person and year, not through isconfirmed, so the first update does not hide them
    // from it.
    db::Tx tx(a);
    a.exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 0 WHERE personnel_id = "
                          "? AND year_id = ?"),
           {personnelId, year});
    a.exec(QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 0 WHERE hid IN "
                          "(SELECT id FROM b_significations_head WHERE personnel_id = ? AND "
                          "year_id = ?)"),
           {personnelId, year});
    tx.commit();
}

QString loweredHoursMessage()
{
    return QStringLiteral("تعداد ساعت مجوز کاهش داشت . لذا ابلاغهاي سال جاري پرسنل از حالت تاييد "
                          "خارج شدند");
}

CaregiverPost caregiverPost(const QVariant& oldHours, const QVariant& hours,
                            const QVariant& permitNo, const QVariant& permitDate,
                            const CaregiverLimits& limits)
{
    CaregiverPost out;
    // Clearing the three fields together is a valid post: it withdraws confirmations, skips the
    // limits and leaves lowered false.
    if (empty(hours) && empty(permitNo) && empty(permitDate)) {
        out.unconfirm = true;
        return out;
    }
    if (empty(hours))
        out.refusal = QStringLiteral("تعداد ساعت را مشخص کنيد");
    else if (empty(permitNo))
        out.refusal = QStringLiteral("شماره مجوز را مشخص کنيد");
    else if (empty(permitDate))
        out.refusal = QStringLiteral("تاريخ مجوز را مشخص کنيد");
    if (!out.refusal.isEmpty()) return out;
    const int h = hours.toInt();
    // Lowering and refusal can come together. With limits 2 and 5, going from 4 to 3 is accepted
    // with both flags set; going from 4 to 1 sets them and is refused as well. Without old hours
    // nothing counts as lowered.
    if (!empty(oldHours) && h < oldHours.toInt()) {
        out.unconfirm = true;
        out.lowered = true;
    }
    if (h > limits.max)
        out.refusal = QStringLiteral("مقدار ساعت از حد اکثر ساعت مجاز که برابر %1 است بيشتر است")
                          .arg(limits.max);
    else if (h < limits.min)
        out.refusal = QStringLiteral("مقدار ساعت از حد اقل ساعت مجاز که برابر %1 است کمتر است")
                          .arg(limits.min);
    return out;
}

} // namespace need
