// The update schema editor and the data update window opened from their commands in the main
// window at 1366x768 by a region's user: each stands whole in its place, the schema he types
// is saved as his region's, and its run against the real site takes his region's rows and
// none of another region's.
#include "exchange/site/sync_data_form.h"
#include "exchange/site/sync_schema_form.h"
#include "exchange/site/sync_schemas.h"
#include "logged_window.h"
#include "shell/ribbon_bar.h"
#include "shell/side_group_bar.h"
#include "support/modal_answers.h"
#include "support/region_leaks.h"
#include "support/role_users.h"
#include "support/shots.h"
#include "support/site_rows.h"
#include "support/site_server.h"
#include "support/typing.h"
#include "support/window_fit.h"
#include "widgets/formula_form.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace rztest;

namespace
{

class DataUpdateRoadTest : public WithSiteServer<LoggedWindowTest>
{
protected:
    QVariant local(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values);
    }
    // Chooses the entry holding `value` with the arrow keys, as a user does.
    static void chooseByKeys(QComboBox* box, const QVariant& value)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i <= box->count() && box->currentData() != value; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->currentData(), value) << box->objectName().toStdString();
    }
    // Types `text` into the box in place of what it held.
    static void retype(QWidget* box, const QString& text)
    {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    // The condition typed in the formula editor the editor's "ويرايش" opens, checked and taken.
    static QStringList typeCondition(orgs::TFrmSyncSchema* editor, const QString& text)
    {
        QStringList said;
        bool opened = false;
        onModal<orgs::TFrmFormula>([&](orgs::TFrmFormula* formula) {
            opened = true;
            formula->memFormula->clear();
            QTest::keyClicks(formula->memFormula, text);
            {
                ModalAnswers answers;
                answers.leave = formula;
                QTest::mouseClick(formula->btnControl, Qt::LeftButton);
                said << answers.messages();
            }
            ModalAnswers closing;
            closing.leave = formula;
            QTest::mouseClick(formula->btnOk, Qt::LeftButton);
            said << closing.messages();
        });
        QTest::mouseClick(editor->btnEditCondition, Qt::LeftButton);
        EXPECT_TRUE(opened);
        return said;
    }
};
RZ_INSTANTIATE_DB_TEST(DataUpdateRoadTest);

} // namespace

// The region's user, holding the data update and the head-office schema editor only, types a
// schema over the persons that deletes and inserts the rows of his condition, then runs it: his
// person changed at the site is replaced, his new one comes, the one the site no longer holds
// is kept when he says so, and region 1301's person named in the condition is left as it was.
TEST_P(DataUpdateRoadTest, ARegionsUserSavesHisSchemaAndRunsItAgainstTheSite)
{
    const int user = makeRoleUser(a(), 301, QStringLiteral("k1302"), QList<int>{43, 152}, {1302});
    const db::Rows mine = a().query(QStringLiteral("SELECT f_cod FROM p_master_1 WHERE f_mna = "
                                                   "1302 ORDER BY f_cod LIMIT 2"));
    ASSERT_EQ(mine.size(), 2);
    const qint64 changed = mine.value(0, 0).toLongLong();
    const qint64 gone = mine.value(1, 0).toLongLong();
    const qint64 other = 1001;
    const qint64 added = 96302;
    ASSERT_EQ(
        local(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {other}).toInt(),
        1301);
    // At the site: region 1301's person renamed, his own renamed, one of his gone, one new.
    copyRowToSite(a(), site(), QStringLiteral("p_master_1"), QStringLiteral("f_cod"), other,
                  QStringLiteral("f_nam = 'renamed'"));
    copyRowToSite(a(), site(), QStringLiteral("p_master_1"), QStringLiteral("f_cod"), changed,
                  QStringLiteral("f_nam = 'changed'"));
    site().exec(QStringLiteral("DELETE FROM p_master_1 WHERE f_cod IN (?, ?)"), {gone, added});
    site().exec(QStringLiteral("INSERT INTO p_master_1 (f_cod, f_nam, f_mna) VALUES (?, 'new', "
                               "1302)"),
                {added});
    const auto before = regionDigest(a(), 1301);
    const QString goneName =
        local(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = ?"), {gone}).toString();

    auto w = loggedWindow(QStringLiteral("k1302"), QStringLiteral("pw"), 1302,
                          [](foundation::Session& s) { s.YearId = demo::kYear; });
    ASSERT_EQ(foundation::dataRegionOf(w->a, w->s), 1302);
    EXPECT_TRUE(w->actions()->ribbon()->isVisible());
    auto* side = w->findChild<shell::SideBarDock*>();
    EXPECT_TRUE(side && side->isVisible());

    // The schema, typed in the head office's schema editor.
    w->actions()->execute(QStringLiteral("ActSyncSchemaSetad"));
    auto* editor = opened<orgs::TFrmSyncSchema>(*w);
    ASSERT_NE(editor, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget());
    ASSERT_NE(sub, nullptr);
    QTest::mouseClick(editor->btnNew, Qt::LeftButton);
    QTest::mouseClick(editor->edtName, Qt::LeftButton);
    typeText(editor->edtName, QStringLiteral("پرسنل منطقه"));
    chooseByKeys(editor->cmbTable, tableId(QStringLiteral("p_master_1")));
    chooseByKeys(editor->cmbRunType, 2);
    chooseByKeys(editor->cmbImportType, 1);
    chooseByKeys(editor->cmbKey[0], fieldId(QStringLiteral("p_master_1"), QStringLiteral("f_cod")));
    retype(editor->spnSeq, QStringLiteral("1"));
    chooseByKeys(editor->cmbPeriodType, 2);
    retype(editor->spnPeriodCount, QStringLiteral("1"));
    const QString condition =
        QStringLiteral("F.f_cod IN (%1, %2, %3, %4)").arg(other).arg(changed).arg(gone).arg(added);
    const QStringList checked = typeCondition(editor, condition);
    ASSERT_FALSE(checked.isEmpty());
    EXPECT_EQ(checked[0], QStringLiteral("عبارت وارد شده صحيح مي باشد"));
    QTest::qWait(20);
    const QStringList editorFit = windowFitProblems(sub, QSize(1366, 768));
    EXPECT_TRUE(editorFit.isEmpty()) << editorFit.join(u'\n').toStdString();
    w->grab().save(shotsDir() + QStringLiteral("data_update_road_schema.png"));
    {
        ModalAnswers answers(w->a);
        QTest::mouseClick(editor->btnSave, Qt::LeftButton);
        EXPECT_TRUE(answers.seen.isEmpty()) << answers.messages().join(u'\n').toStdString();
    }
    const QList<exchange::SyncSchema> saved = exchange::loadSyncSchemas(a(), 1);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].whereSql.trimmed(), condition);
    EXPECT_EQ(saved[0].savedRegion, 1302);
    EXPECT_EQ(saved[0].savedBy.toInt(), user);
    EXPECT_EQ(saved[0].importType.toInt(), 1);
    EXPECT_EQ(editor->current().id, saved[0].id);

    // The data update, run against the site.
    QStringList dataFit, shownRow, asked;
    QString log;
    int openTransactions = -1;
    bool ran = false;
    // the bars under the closing message: all tables done, the last table whole
    QList<int> barsAtEnd;
    onModal<orgs::TFrmSyncData>([&](orgs::TFrmSyncData* form) {
        QTest::qWait(20);
        dataFit = windowFitProblems(form, QSize(1366, 768));
        QTableWidget* grid = form->grdSchemas;
        if (grid->rowCount() == 1)
            for (int c : {2, 5, 6})
                shownRow << grid->item(0, c)->text();
        ModalAnswers answers(w->a);
        answers.leave = form;
        // the removal asked first, then the row the site no longer holds: kept
        answers.answers = {QStringLiteral("Yes"), QStringLiteral("No")};
        answers.noted = [&](const ModalAnswers::Seen& seen) {
            if (seen.text.contains(QStringLiteral("انتقال اطلاعات انجام شد")))
                barsAtEnd = {form->prgTotal->value(), form->prgTotal->maximum(),
                             form->prgTable->value(), form->prgTable->maximum()};
        };
        QTest::mouseClick(form->btnSelectAll, Qt::LeftButton);
        QTest::mouseClick(form->btnRun, Qt::LeftButton);
        ran = true;
        asked = answers.messages();
        openTransactions = answers.maxOpenTransactions();
        log = form->mmoLog->toPlainText();
        form->grab().save(shotsDir() + QStringLiteral("data_update_road_run.png"));
        QTest::mouseClick(form->btnExit, Qt::LeftButton);
    });
    w->actions()->execute(QStringLiteral("ActSync"));
    ASSERT_TRUE(ran);
    EXPECT_TRUE(dataFit.isEmpty()) << dataFit.join(u'\n').toStdString();
    ASSERT_EQ(shownRow.size(), 3);
    const int persons = tableId(QStringLiteral("p_master_1"));
    EXPECT_EQ(shownRow[0],
              QString::number(persons) + u' ' +
                  local(QStringLiteral("SELECT table_title FROM al_tables WHERE id = ?"), {persons})
                      .toString());
    EXPECT_EQ(shownRow[1], QStringLiteral("كاربر k1302 - منطقه 1302"));
    EXPECT_EQ(shownRow[2], condition);
    EXPECT_EQ(openTransactions, 0);
    ASSERT_EQ(asked.size(), 3) << asked.join(u'\n').toStdString() << log.toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("جايگزين مي شود"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[1].contains(QStringLiteral(" 1 رديف"))) << asked[1].toStdString();
    EXPECT_EQ(asked[2], QStringLiteral("انتقال اطلاعات انجام شد")) << log.toStdString();
    ASSERT_EQ(barsAtEnd.size(), 4);
    EXPECT_EQ(barsAtEnd[0], 1);
    EXPECT_EQ(barsAtEnd[1], 1);
    EXPECT_GT(barsAtEnd[3], 0);
    EXPECT_EQ(barsAtEnd[2], barsAtEnd[3]);
    EXPECT_TRUE(log.contains(QStringLiteral("1 سطر از منطقه ديگر بود و ثبت نشد")))
        << log.toStdString();

    // Region 1301's rows as they were; his region's rows came.
    EXPECT_EQ(regionDigest(a(), 1301), before) << log.toStdString();
    EXPECT_NE(
        local(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = ?"), {other}).toString(),
        QStringLiteral("renamed"));
    EXPECT_EQ(
        local(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = ?"), {changed}).toString(),
        QStringLiteral("changed"));
    EXPECT_EQ(local(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = ?"), {added})
                  .toString()
                  .trimmed(),
              QStringLiteral("new"));
    EXPECT_EQ(
        local(QStringLiteral("SELECT f_mna FROM p_master_1 WHERE f_cod = ?"), {added}).toInt(),
        1302);
    EXPECT_EQ(
        local(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE f_cod = ?"), {gone}).toString(),
        goneName);
}
