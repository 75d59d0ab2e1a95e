// The class capacity windows opened from the main window: the grade and field pickers open
// their lists, and every code column stands beside its name under a title of its own.
#include "core/data_set.h"
#include "orgs/capacity_forms.h"
#include "support/main_window_fixture.h"
#include "widgets/data_grid.h"
#include "widgets/search_dialog.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace rztest;

namespace
{

class CapacityWindowsTest : public DemoMainWindowTest
{
protected:
    std::unique_ptr<shell::Tadmin> shown() { return shownAt1366(); }
    // The capacity windows are dialogs of their own over the main window (not child windows of
    // its area): the one shown, or null.
    template <class Form> static Form* shownForm(shell::Tadmin& w)
    {
        if (auto* f = opened<Form>(w)) return f;
        for (Form* f : w.findChildren<Form*>())
            if (f->isVisible()) return f;
        return nullptr;
    }
};
RZ_INSTANTIATE_DB_TEST(CapacityWindowsTest);

// What the next modal window was; a search list is answered with Enter on its first row.
struct Picked {
    bool search = false;
    bool otherBox = false;
    QString boxText;
    int rows = 0;
};

std::shared_ptr<Picked> pickFirstRowOfNextSearch()
{
    auto seen = std::make_shared<Picked>();
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [seen, poll](int tries) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            if (tries < 300) QTimer::singleShot(10, [poll, tries] { (*poll)(tries + 1); });
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen->otherBox = true;
            seen->boxText = box->text();
            box->accept();
            return;
        }
        auto* search = qobject_cast<TFarsiSearchDLG*>(w);
        if (!search) {
            seen->otherBox = true;
            w->close();
            return;
        }
        seen->search = true;
        auto* grid = search->findChild<DataGrid*>();
        seen->rows = grid && grid->dataSet() ? grid->dataSet()->recordCount() : 0;
        QTest::keyClick(grid ? static_cast<QWidget*>(grid) : search, Qt::Key_Return);
        if (search->isVisible()) search->reject();
    };
    QTimer::singleShot(0, [poll] { (*poll)(0); });
    return seen;
}

// The text of the current row's cell under the column titled `title`, and the title of the
// column beside it (the next shown column); empty when no column has the title.
QPair<QString, QString> cellUnder(DataGrid* grid, const QString& title)
{
    const QList<int> columns = grid->visibleColumns();
    for (int i = 0; i < columns.size(); ++i)
        if (grid->model()->headerData(columns[i], Qt::Horizontal).toString() == title) {
            const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
            const QString next =
                i + 1 < columns.size()
                    ? grid->model()->headerData(columns[i + 1], Qt::Horizontal).toString()
                    : QString();
            return {grid->model()->index(row, columns[i]).data().toString(), next};
        }
    return {};
}

QPushButton* buttonOf(QWidget* w, const QString& caption)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

} // namespace

TEST_P(CapacityWindowsTest, TheGradeAndFieldPickersOpenTheirLists)
{
    auto w = shown();
    // A unit of the session's region whose section has grades.
    const qint64 unit =
        a().scalar(QStringLiteral("SELECT MIN(O.id) FROM b_orgs O WHERE O.region_id = ? AND "
                                  "O.section_id IN (1, 2, 3, 4, 5, 6, 7, 8) AND EXISTS (SELECT 1 "
                                  "FROM al_grades G WHERE G.section_id = O.section_id)"),
                   {w->s.RegionId})
            .toLongLong();
    ASSERT_GT(unit, 0);
    w->actions()->action(QStringLiteral("ActOrgClassCapacity"))->trigger();
    auto* form = shownForm<orgs::TFrmOrgsClassCapacity>(*w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->units().locate(QStringLiteral("id"), unit));
    struct Case {
        const char* caption;
        const char* column;
        const char* nameColumn;
        const char* firstSql;
        const char* nameSql;
        const char* codeTitle;
        const char* nameTitle;
    };
    for (const Case c :
         {Case{"انتخاب پايه", "grade_id", "grade_name",
               "SELECT MIN(id) FROM al_grades WHERE section_id = (SELECT "
               "section_id FROM b_orgs WHERE id = ?)",
               "SELECT name FROM al_grades WHERE id = ?", "كد پايه", "عنوان پايه"},
          Case{"انتخاب رشته", "edu_field_id", "field_name",
               "SELECT MIN(id) FROM al_educational_fields",
               "SELECT name FROM al_educational_fields WHERE id = ?", "كد رشته", "عنوان رشته"}}) {
        SCOPED_TRACE(c.caption);
        QPushButton* button = buttonOf(form, QString::fromUtf8(c.caption));
        ASSERT_NE(button, nullptr);
        auto seen = pickFirstRowOfNextSearch();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(seen->otherBox) << seen->boxText.toStdString();
        ASSERT_TRUE(seen->search);
        EXPECT_GT(seen->rows, 0);
        ASSERT_TRUE(form->rows().isEditing());
        const QString first = QString::fromUtf8(c.firstSql);
        const qint64 id =
            a().scalar(first, first.contains(u'?') ? QVariantList{unit} : QVariantList{})
                .toLongLong();
        EXPECT_EQ(form->rows().value(QLatin1String(c.column)).toLongLong(), id);
        // the picked code's name shows beside it
        const QString name = a().scalar(QString::fromUtf8(c.nameSql), {id}).toString();
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(form->rows().value(QLatin1String(c.nameColumn)).toString(), name);
        // and the rows grid shows both, the code beside its name
        const QString codeTitle = QString::fromUtf8(c.codeTitle);
        const QString nameTitle = QString::fromUtf8(c.nameTitle);
        const auto code = cellUnder(form->RowsGrid, codeTitle);
        EXPECT_EQ(code.first, QString::number(id));
        EXPECT_EQ(code.second, nameTitle);
        EXPECT_EQ(cellUnder(form->RowsGrid, nameTitle).first, name);
    }
    form->rows().cancel();
}

TEST_P(CapacityWindowsTest, EveryCodeOfTheNormsStandsBesideItsNameUnderItsOwnTitle)
{
    auto w = shown();
    w->actions()->action(QStringLiteral("ActOrgsCapacityNorms"))->trigger();
    auto* form = shownForm<orgs::TFrmOrgCapacityNorms>(*w);
    ASSERT_NE(form, nullptr);
    auto* grid = form->findChild<DataGrid*>(QStringLiteral("Grid"));
    ASSERT_NE(grid, nullptr);
    QStringList titles;
    for (int column : grid->visibleColumns())
        titles << grid->model()->headerData(column, Qt::Horizontal).toString();
    int codes = 0;
    for (int i = 0; i < titles.size(); ++i) {
        if (!titles[i].startsWith(QStringLiteral("كد"))) continue;
        ++codes;
        SCOPED_TRACE(titles[i].toStdString());
        ASSERT_LT(i + 1, titles.size());
        // "كد مقطع" stands right before "مقطع"
        EXPECT_EQ(titles[i], QStringLiteral("كد ") + titles[i + 1]);
        EXPECT_EQ(titles.count(titles[i]), 1);
    }
    EXPECT_EQ(codes, 10) << titles.join(u',').toStdString();
}
