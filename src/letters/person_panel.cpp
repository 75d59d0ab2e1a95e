/*
 * Builds a fixed grid of caption and value labels keyed by field name, then fills it from up to
 * two data sets. The constructor creates the labels once and keeps them in a hash; showValues
 * walks that hash, takes a field from the header first and otherwise from the person, and formats
 * flags and dates on the way. The twenty-year marker is decided apart from this, by a stored
 * procedure that is given two of the person's dates.
 */
#include "letters/person_panel.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/values.h"
#include "platform/jalali.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace letters
{

namespace
{
// values on one line: as many as stand whole beside the side bar at 1366x768
constexpr int kPerLine = 5;
} // namespace

PersonPanel::PersonPanel(db::Connection& a, QWidget* parent) : QGroupBox(parent), m_a(a)
{
    setObjectName(QStringLiteral("PanelPerson"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* g = new QGridLayout(this);
    // close lines: the grids above and below need the height
    g->setContentsMargins(6, 0, 6, 0);
    g->setVerticalSpacing(0);
    // The order here is the order on screen: twenty entries at five a line make four rows. A name
    // serves as the label's object name, its key in m_values and the field read from the data
    // sets, so the three change together.
    const QList<QPair<const char*, QString>> items = {
        {"job_state_name", QStringLiteral("وضعيت :")},
        {"field_name", QStringLiteral("رشته :")},
        {"degree_name", QStringLiteral("مدرک :")},
        {"job_years_count", QStringLiteral("سنوات :")},
        {"twentyyears_date", QStringLiteral("20 سال:")},
        {"birth_date", QStringLiteral("تاريخ تولد")},
        {"emp_name", QStringLiteral("نوع استخدام:")},
        {"isargari_name", QStringLiteral("ايثار گري:")},
        {"janbazi", QStringLiteral("جانبازي:")},
        {"f_nbe_dsd", QStringLiteral("ج.همسر")},
        {"suggested_post_name", QStringLiteral("پ. پيشنهادي :")},
        {"suggested_section_name", QStringLiteral("مقطع پيشنهادي :")},
        {"mainorg_name", QStringLiteral("واحد اصلي :")},
        {"maintrain_field_name", QStringLiteral("رشته اصلي :")},
        {"maintrain_group_name", QStringLiteral("گروه اصلي :")},
        {"post_name", QStringLiteral("پست ابلاغ :")},
        {"post_date", QStringLiteral("ت. پست:")},
        {"hours", QStringLiteral("ساعات:")},
        {"sumtimesign_date", QStringLiteral("تاريخ ملاك")},
        {"isconfirmed", QStringLiteral("تاييد ابلاغ:")}};
    // lines as high as the letters
    const int line = fontMetrics().tightBoundingRect(QStringLiteral("آگچژيج۱۹|")).height() + 4;
    int i = 0;
    for (const auto& [field, caption] : items) {
        auto* value = new QLabel(this);
        value->setObjectName(QLatin1String(field));
        value->setMinimumWidth(90);
        value->setFixedHeight(line);
        // caption and value face each other across their common edge (the caption stands to
        // the right), whatever the text's own direction (dates and numbers run left to right)
        value->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        auto* label = new QLabel(caption, this);
        label->setFixedHeight(line);
        label->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
        // A pair takes two grid columns: entry 7 goes to row 1, its caption in column 4 and its
        // value in column 5.
        g->addWidget(label, i / kPerLine, (i % kPerLine) * 2);
        g->addWidget(value, i / kPerLine, (i % kPerLine) * 2 + 1);
        m_values.insert(QLatin1String(field), value);
        if (QLatin1String(field) == QLatin1String("twentyyears_date")) {
            m_twentyYears = new QLabel(this);
            m_twentyYears->setObjectName(QStringLiteral("Img20Years"));
            m_twentyYears->setPixmap(
                style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16));
            m_twentyYears->setToolTip(QStringLiteral("20 سال خدمت"));
            m_twentyYears->hide();
            auto* cell = new QHBoxLayout;
            cell->setContentsMargins(0, 0, 0, 0);
            cell->addWidget(value, 1);
            cell->addWidget(m_twentyYears);
            // The value leaves its own grid cell so that the box holding it and the marker can
            // take that cell.
            g->removeWidget(value);
            g->addLayout(cell, i / kPerLine, (i % kPerLine) * 2 + 1);
        }
        ++i;
    }
    m_refreshing = new QLabel(QStringLiteral("در حال\nبروزآوري\nمنتظر بمانيد..."), this);
    m_refreshing->setStyleSheet(QStringLiteral("color: red"));
    m_refreshing->hide();
    // The first column after the five pairs, column 10, across the four rows of values.
    g->addWidget(m_refreshing, 0, kPerLine * 2, 4, 1);
}

// Each call rewrites all the labels, so a field in neither set ends up blank instead of keeping
// the last person's text. Where both sets have a field the header wins, even if its value there is
// null.
void PersonPanel::showValues(const DataSet* header, const DataSet* person)
{
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        QString text;
        const DataSet* source = nullptr;
        if (header && header->hasField(it.key()))
            source = header;
        else if (person && person->hasField(it.key()))
            source = person;
        if (source) {
            const Field& f = source->fieldByName(it.key());
            const QVariant v = source->value(it.key());
            if (it.key() == QLatin1String("isconfirmed"))
                text = v.toBool() ? QStringLiteral("✔") : QString();
            else if ((f.isDate() || it.key().endsWith(QLatin1String("_date"))) && !v.isNull())
                // a day the view computes may come as text
                text = db::toDate(v).isValid() ? DateTimeToJalali(db::toDate(v)) : v.toString();
            else
                text = v.toString();
        }
        it.value()->setText(text);
    }
    // Without a person set the marker is hidden and the procedure is not called.
    m_twentyYears->setVisible(person && reachedTwentyYears(*person));
    // each value gets its room now, not at the next turn of the event loop
    layout()->activate();
}

// The twenty-year rule itself lives in the database; here only a return value of 1 counts as
// reached.
bool PersonPanel::reachedTwentyYears(const DataSet& persons)
{
    // A missing field or an unreadable date becomes a null parameter, so the procedure still
    // receives both.
    const auto day = [&](const char* field) {
        const QString name = QLatin1String(field);
        const QDate d = persons.hasField(name) ? db::toDate(persons.value(name)) : QDate();
        return d.isValid() ? QVariant(d) : QVariant();
    };
    if (!persons.hasField(QStringLiteral("twentyyears_date"))) return false;
    try {
        return m_a.call(QStringLiteral("Check20years"),
                        {{QStringLiteral("@twentyyears_date"), day("twentyyears_date")},
                         {QStringLiteral("@birth_date"), day("birth_date")}})
                   .returnValue.toInt() == 1;
    } catch (const db::DbError&) {
        return false; // the marker only; the panel shows the date itself
    }
}

} // namespace letters
