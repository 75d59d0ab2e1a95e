#include "core/abort.h"
#include "core/data_set.h"
#include "core/region_scope.h"
#include "db/values.h"
#include "letters/org_signs_form.h"
#include "letters/select_sign_form.h"
#include "letters/year_letters_form.h"
#include "need/chart_row_panel.h"
#include "need/need_min_form.h"
#include "need/need_teaching_form.h"
#include "region_clerk.h"
#include "support/modal_answers.h"
#include "widgets/data_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace rztest;

namespace
{

// The lists, pickers and lookups by code of the letters and need windows, opened by the region's
// clerk (1301) on the demo, which holds region 1302's persons, units and letters too.
class RegionListsTest : public RegionClerkTest
{
protected:
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
    // The region of a unit or a person code (0: neither).
    int regionOf(const QVariant& code)
    {
        const QVariant unit =
            a().scalar(QStringLiteral("SELECT region_id FROM b_orgs WHERE id = ?"), {code});
        if (!unit.isNull()) return unit.toInt();
        return a()
            .scalar(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {code})
            .toInt();
    }
    // The regions of a column's values in every row of a set.
    QSet<int> regionsIn(DataSet& set, const QString& field)
    {
        QSet<int> out;
        for (int i = 0; i < set.recordCount(); ++i)
            out.insert(regionOf(set.value(i, set.fieldIndex(field))));
        return out;
    }
    qint64 firstUnit(int region)
    {
        return a()
            .scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = ?"), {region})
            .toLongLong();
    }
    need::NeedFormArgs needArgs(qint64 org)
    {
        need::NeedFormArgs x;
        x.orgId = org;
        x.orgName = QStringLiteral("واحد");
        x.yearId = demo::kYear;
        x.criterionDate = QStringLiteral("1405/08/01");
        return x;
    }
    // Types a code into a grid cell and leaves it with `leave`.
    static void typeIntoCell(DataGrid* grid, int row, const QString& field, const QString& text,
                             Qt::Key leave)
    {
        const QModelIndex cell = grid->model()->index(row, grid->columnOfField(field));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        static_cast<QAbstractItemView*>(grid)->edit(cell);
        QTest::qWait(5);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, leave);
        QTest::qWait(5);
    }
    // A row of the non-teaching form's rows for a post, with or without a person.
    static int slotRow(DataSet& set, bool occupied)
    {
        for (int i = 0; i < set.recordCount(); ++i)
            if (set.value(i, set.fieldIndex(QStringLiteral("PersonId"))).isNull() != occupied)
                return i;
        return -1;
    }
};
RZ_INSTANTIATE_DB_TEST(RegionListsTest);

} // namespace

// The unit letters list and the year letter table offer the clerk's region alone; the
// administrator keeps every region.
TEST_P(RegionListsTest, LetterListsKeepToTheClerksRegion)
{
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "admin" : "clerk");
        const foundation::Session s = admin ? this->admin() : clerk();
        const QSet<int> own = admin ? QSet<int>{1301, 1302} : QSet<int>{1301};

        letters::TFrmListOrgSigns list(a(), s);
        list.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(regionsIn(list.units(), QStringLiteral("org_id")), own);
        QSet<int> persons;
        for (list.units().first(); !list.units().eof(); list.units().next())
            persons += regionsIn(list.rows(), QStringLiteral("personnel_id"));
        EXPECT_EQ(persons, own);

        letters::TeblaghFrm year(a(), s);
        year.setAttribute(Qt::WA_DeleteOnClose, false);
        year.OpenYearLetters(QString::number(demo::kYear));
        QSet<int> regions;
        for (int i = 0; i < year.regions().recordCount(); ++i)
            regions.insert(year.regions().value(i, 0).toInt());
        EXPECT_EQ(regions, own);
        EXPECT_EQ(regionsIn(year.persons(), QStringLiteral("code")), own);
    }
}

// The year letter table writes no person or unit of another region for the clerk.
TEST_P(RegionListsTest, YearLetterTableRefusesAnotherRegionsUnit)
{
    const foundation::Session s = clerk();
    letters::TeblaghFrm form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenYearLetters(QString::number(s.YearId));
    ASSERT_TRUE(form.regions().locate(QStringLiteral("code"), 1301));
    EXPECT_FALSE(form.persons().locate(QStringLiteral("code"), 130200158));
    ASSERT_TRUE(form.persons().locate(QStringLiteral("code"), 130100005));
    DataSet& d = form.letters();
    ASSERT_TRUE(d.isActive());
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM b_significations"));
    struct Case {
        qint64 unit;
        const char16_t* refusal;
    };
    for (const Case& c : {Case{firstUnit(1302), u"واحد انتخاب شده از واحدهاي منطقه جاري نيست"},
                          Case{firstUnit(1301), u""}}) {
        SCOPED_TRACE(c.unit);
        d.append();
        d.set(QStringLiteral("org_id"), c.unit);
        d.set(QStringLiteral("hours"), 12);
        QString refusal;
        try {
            d.post();
        } catch (const Abort& e) {
            refusal = e.message();
            d.cancel();
        }
        EXPECT_EQ(refusal, QString::fromUtf16(c.refusal));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations")), before + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations s WHERE region_id = "
                                   "1301 AND (org_id IN (SELECT id FROM b_orgs WHERE region_id "
                                   "<> 1301) OR personnel_id NOT IN (SELECT f_cod FROM "
                                   "p_master_1 WHERE f_mna = 1301))")),
              0);
}

// The teaching form offers the clerk's persons alone; in the non-teaching form a code of
// another region typed into a slot shows no name, is refused at the row and at the save, and the
// slot keeps its letter.
TEST_P(RegionListsTest, NeedFormsTakeNoPersonOfAnotherRegion)
{
    const foundation::Session s = clerk();
    const qint64 unit = firstUnit(1301);
    need::TFrmRecSignOrgNonMin teaching(a(), s, needArgs(unit), {});
    teaching.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(regionsIn(*teaching.personList(), QStringLiteral("code")), QSet<int>{1301});

    need::TFrmRecSignOrgMin form(a(), s, needArgs(unit), {});
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(1300, 700);
    form.show();
    QApplication::setActiveWindow(&form);
    DataGrid* grid = form.findChild<DataGrid*>(QStringLiteral("SMDBGrid"));
    ASSERT_NE(grid, nullptr);
    DataSet& rows = *grid->dataSet();
    EXPECT_EQ(regionsIn(*form.personList(), QStringLiteral("code")), QSet<int>{1301});
    const int row = slotRow(rows, true);
    ASSERT_GE(row, 0) << "an occupied slot";
    const QVariant held = rows.value(row, rows.fieldIndex(QStringLiteral("PersonId")));
    const QString other = QStringLiteral("130200005");
    ASSERT_EQ(regionOf(other), 1302);
    const int letters = count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail"));
    const int hers = count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE "
                                          "personnel_id = ?"),
                           {other.toLongLong()});

    const int heldRows = count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail d "
                                              "JOIN b_significations_head h ON h.id = d.hid "
                                              "WHERE h.personnel_id = ?"),
                               {held});
    ModalAnswers answers(a());
    typeIntoCell(grid, row, QStringLiteral("PersonId"), other, Qt::Key_Tab);
    EXPECT_EQ(rows.value(QStringLiteral("PersonName")).toString(), QString());
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::qWait(5);
    EXPECT_TRUE(rows.isEditing()) << "the row was posted";
    EXPECT_EQ(answers.count(QStringLiteral("كد پرسنلي در سيستم وجود ندارد")), 1)
        << answers.texts().join(u'\n').toStdString();

    // The chart panel's code box finds no name for it either.
    QWidget* chart = form.findChild<need::TChartRowPanel*>();
    ASSERT_NE(chart, nullptr);
    auto* panel = static_cast<need::TChartRowPanel*>(chart);
    panel->edit(QStringLiteral("edtPersonnelID"))->setText(other);
    panel->edtPersonnelIDExit();
    EXPECT_EQ(panel->edit(QStringLiteral("edtPersonnelName"))->text(), QString());

    // Saved as the row stands, nothing is written for her.
    answers.answers = {QStringLiteral("Yes")};
    form.BtnOkClick();
    QTest::qWait(5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE "
                                   "personnel_id = ?"),
                    {other.toLongLong()}),
              hers);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail")), letters);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail d JOIN "
                                   "b_significations_head h ON h.id = d.hid WHERE "
                                   "h.personnel_id = ?"),
                    {held}),
              heldRows);
}

// A person code typed into a slot and left with Enter or Down fills the name and the school
// year's dates, as leaving the cell sideways does; an occupied slot takes the new person's name.
TEST_P(RegionListsTest, NeedCodeLeftWithEnterOrDownFillsThePerson)
{
    const foundation::Session s = clerk();
    need::TFrmRecSignOrgMin form(a(), s, needArgs(firstUnit(1301)), {});
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(1300, 700);
    form.show();
    QApplication::setActiveWindow(&form);
    DataGrid* grid = form.findChild<DataGrid*>(QStringLiteral("SMDBGrid"));
    ASSERT_NE(grid, nullptr);
    DataSet& rows = *grid->dataSet();
    const db::Rows persons = a().query(
        QStringLiteral("SELECT code, fullname FROM b_personnels_v WHERE region_id = 1301 AND "
                       "code NOT IN (SELECT personnel_id FROM b_significations_head) ORDER BY "
                       "code LIMIT 2"));
    ASSERT_EQ(persons.size(), 2);
    struct Case {
        bool occupied;
        Qt::Key leave;
    };
    int n = 0;
    for (const Case& c : {Case{false, Qt::Key_Return}, Case{true, Qt::Key_Down}}) {
        SCOPED_TRACE(c.occupied ? "occupied, Down" : "empty, Enter");
        const int row = slotRow(rows, c.occupied);
        ASSERT_GE(row, 0);
        const QString code = persons.value(n, 0).toString();
        const QString name = persons.value(n, 1).toString();
        ++n;
        ModalAnswers answers(a());
        typeIntoCell(grid, row, QStringLiteral("PersonId"), code, c.leave);
        if (rows.isEditing()) QTest::keyClick(grid, Qt::Key_Down);
        QTest::qWait(5);
        EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join(u'\n').toStdString();
        EXPECT_FALSE(rows.isEditing());
        const auto at = [&](const char* f) {
            return rows.value(row, rows.fieldIndex(QLatin1String(f)));
        };
        EXPECT_EQ(at("PersonId").toString(), code);
        EXPECT_EQ(at("PersonName").toString(), name);
        EXPECT_EQ(db::toDate(at("FromDate")), QDate(2026, 9, 23))
            << at("FromDate").toString().toStdString();
        EXPECT_TRUE(db::toDate(at("ThruDate")).isValid());
    }
}
