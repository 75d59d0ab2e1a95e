#include "core/abort.h"
#include "core/session_guard.h"
#include "db/db_error.h"
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_form.h"
#include "letters/letter_form.h"
#include "letters/select_sign_form.h"
#include "letters/sign_templates_form.h"
#include "logged_window.h"
#include "reports/report_list_form.h"
#include "shell/access_elements_logic.h"
#include "shell/roles_units_form.h"
#include "support/grid_typing.h"
#include "support/modal_answers.h"
#include "support/role_users.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace rztest;

namespace
{

// Rights taken from a logged-in user by a second connection (the test's own) while his windows
// are open: his next write, and his next read of the region, go by what the database says now.
class SessionStandingTest : public LoggedWindowTest
{
protected:
    // A user of `regions` with a role of his own granting the units `unitCondition` picks of
    // al_units; password "pw".
    int makeUser(const QString& code, const QString& unitCondition,
                 const QList<int>& regions = {1301})
    {
        return makeRoleUser(a(), 200 + ++m_made, code, unitCondition, {}, regions);
    }
    // Every unit but the administrator's.
    int makeFullUser(const QString& code) { return makeUser(code, QStringLiteral("code <> -100")); }
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
    // The name of template 901 renamed in the window's grid and saved with the navigator.
    static void renameTemplate(letters::TSignTemlates* form, const QString& name)
    {
        auto* grid = form->findChild<DataGrid*>(QStringLiteral("GrdTemplates"));
        auto* nav = form->findChild<DataNavigator*>(QStringLiteral("NavTemplates"));
        ASSERT_TRUE(grid && nav);
        DataSet& t = form->sets().templates();
        ASSERT_TRUE(t.locate(QStringLiteral("id"), 901));
        typeIntoGridCell(grid, t.recNo(), QStringLiteral("name"), name);
        QTest::mouseClick(nav->button(DataNavigator::Post), Qt::LeftButton);
    }
    void addTemplate()
    {
        a().exec(QStringLiteral("INSERT INTO b_sign_templates (id, name) VALUES (901, ?)"),
                 {QStringLiteral("نمونه يك")});
    }
    QString templateName()
    {
        return a()
            .scalar(QStringLiteral("SELECT name FROM b_sign_templates WHERE id = 901"))
            .toString();
    }
    // Answers every modal window while it lives: the letter filter with "انتخاب", any other
    // with "Yes" or its first button, noting its labels.
    struct Answerer {
        explicit Answerer()
        {
            QObject::connect(&timer, &QTimer::timeout, [this] {
                QWidget* m = QApplication::activeModalWidget();
                if (!m || !m->isVisible() || m->property("rzAnswered").toBool()) return;
                m->setProperty("rzAnswered", true);
                QPushButton* b = nullptr;
                if (qobject_cast<letters::TSelectSignFrm*>(m)) {
                    for (QPushButton* p : m->findChildren<QPushButton*>())
                        if (p->text() == QStringLiteral("انتخاب")) b = p;
                } else {
                    QStringList texts;
                    for (QLabel* l : m->findChildren<QLabel*>())
                        if (!l->text().isEmpty()) texts << l->text();
                    seen << texts.join(u'|');
                    b = m->findChild<QPushButton*>(QStringLiteral("Yes"));
                    if (!b) b = m->findChild<QPushButton*>(QStringLiteral("OK"));
                    if (!b && !m->findChildren<QPushButton*>().isEmpty())
                        b = m->findChildren<QPushButton*>().first();
                }
                if (b) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
            });
            timer.start(10);
        }
        bool saw(const QString& part) const
        {
            for (const QString& s : seen)
                if (s.contains(part)) return true;
            return false;
        }
        QTimer timer;
        QStringList seen;
    };

    int m_made = 0;
};
RZ_INSTANTIATE_DB_TEST(SessionStandingTest);

const QString kWithdrawn = QStringLiteral("دسترسي شما به اين بخش گرفته شده است");
const QString kRegionTaken = QStringLiteral("دسترسي شما به منطقه اين جلسه گرفته شده است");
const QString kUserGone = QStringLiteral("كاربر شما ديگر در سيستم وجود ندارد");

} // namespace

// A user with every unit but the administrator's renames a template; once a second connection
// makes his roles inactive, the next rename is refused, nothing is written, and the window goes
// on.
TEST_P(SessionStandingTest, TemplatesWindowStopsWritingOnceHisRolesAreInactive)
{
    addTemplate();
    const int self = makeFullUser(QStringLiteral("k1301"));
    Answerer answers;
    auto w = loggedWindow(QStringLiteral("k1301"), QStringLiteral("pw"), 1301);
    w->actions()->execute(QStringLiteral("ActSignTemplates"));
    auto* form = opened<letters::TSignTemlates>(*w);
    ASSERT_NE(form, nullptr);

    renameTemplate(form, QStringLiteral("نمونه دو"));
    EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(u'\n').toStdString();
    EXPECT_EQ(templateName(), QStringLiteral("نمونه دو"));

    a().exec(QStringLiteral("UPDATE al_usersroles SET inactive = 1 WHERE user_id = ?"), {self});
    renameTemplate(form, QStringLiteral("نمونه سه"));
    EXPECT_TRUE(answers.saw(kWithdrawn)) << answers.seen.join(u'\n').toStdString();
    EXPECT_EQ(templateName(), QStringLiteral("نمونه دو"));
    // The window stays usable: the change is dropped and the rows read again.
    DataSet& t = form->sets().templates();
    EXPECT_TRUE(t.isEditing());
    t.cancel();
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_NO_THROW(t.refresh());

    // Made active again, the same rename passes.
    a().exec(QStringLiteral("UPDATE al_usersroles SET inactive = 0 WHERE user_id = ?"), {self});
    renameTemplate(form, QStringLiteral("نمونه سه"));
    EXPECT_EQ(templateName(), QStringLiteral("نمونه سه"));
}

// The letter form's delete unit withdrawn by a second connection: the delete of a letter is
// refused before anything is asked or deleted; the user deleted altogether, likewise.
TEST_P(SessionStandingTest, LetterFormStopsDeletingOnceItsDeleteUnitIsWithdrawn)
{
    const int self = makeFullUser(QStringLiteral("k1301"));
    Answerer answers;
    auto w = loggedWindow(QStringLiteral("k1301"), QStringLiteral("pw"), 1301);
    w->actions()->execute(QStringLiteral("ActSignification"));
    QApplication::setActiveWindow(w.get());
    auto* form = opened<letters::TFrmSignification>(*w);
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    ASSERT_FALSE(h.isEmpty());
    ASSERT_TRUE(form->headerNavigator()->button(DataNavigator::Delete)->isVisibleTo(form));
    const QVariant hid = h.value(QStringLiteral("id"));
    const QString headers =
        QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE id = ?");

    a().exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = ? AND unit_id IN "
                            "(SELECT id FROM al_units WHERE code = 119)"),
             {self});
    answers.seen.clear();
    QTest::mouseClick(form->headerNavigator()->button(DataNavigator::Delete), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(answers.saw(kWithdrawn)) << answers.seen.join(u'\n').toStdString();
    EXPECT_EQ(count(headers, {hid}), 1);

    a().exec(QStringLiteral("DELETE FROM al_usersroles WHERE user_id = ?"), {self});
    a().exec(QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ?"), {self});
    a().exec(QStringLiteral("DELETE FROM al_users WHERE id = ?"), {self});
    answers.seen.clear();
    ASSERT_TRUE(h.locate(QStringLiteral("id"), hid));
    QTest::mouseClick(form->headerNavigator()->button(DataNavigator::Delete), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(answers.saw(kUserGone)) << answers.seen.join(u'\n').toStdString();
    EXPECT_EQ(count(headers, {hid}), 1);
}

// A region removed from a logged-in user by a second connection stops his next write and his
// opening of the region's letters.
TEST_P(SessionStandingTest, ARegionTakenAwayStopsHisWritesAndHisLettersOfIt)
{
    addTemplate();
    const int self = makeFullUser(QStringLiteral("k1301"));
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM b_significations_head WHERE "
                                   "region_id = 1301")),
              0);
    Answerer answers;
    auto w = loggedWindow(QStringLiteral("k1301"), QStringLiteral("pw"), 1301);
    w->actions()->execute(QStringLiteral("ActSignTemplates"));
    auto* form = opened<letters::TSignTemlates>(*w);
    ASSERT_NE(form, nullptr);
    // He stands on the template before his region goes: moving to another row reads its rows,
    // which the loss refuses as well.
    ASSERT_TRUE(form->sets().templates().locate(QStringLiteral("id"), 901));

    a().exec(QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ?"), {self});
    renameTemplate(form, QStringLiteral("نمونه دو"));
    EXPECT_TRUE(answers.saw(kRegionTaken)) << answers.seen.join(u'\n').toStdString();
    EXPECT_EQ(templateName(), QStringLiteral("نمونه يك"));
    // Dropping the change reads the rows again, which the region's loss refuses too.
    try {
        form->sets().templates().cancel();
    } catch (const Abort& e) {
        EXPECT_TRUE(e.message().startsWith(kRegionTaken)) << e.message().toStdString();
    }

    answers.seen.clear();
    w->actions()->execute(QStringLiteral("ActSignification"));
    QTest::qWait(50);
    EXPECT_TRUE(answers.saw(kRegionTaken)) << answers.seen.join(u'\n').toStdString();
    auto* letters = opened<letters::TFrmSignification>(*w);
    EXPECT_TRUE(!letters || letters->sets().header().isEmpty());
}

// A role nobody holds is still beyond a region user when it grants a unit he does not hold: the
// roles window refuses to change or delete it; one granting only his own units he may.
TEST_P(SessionStandingTest, ARoleNobodyHoldsIsChangedOnlyByOneWhoHoldsWhatItGrants)
{
    makeUser(QStringLiteral("k1302"), QStringLiteral("code IN (11, 13, 14)"), {1302});
    a().exec(QStringLiteral("INSERT INTO al_roles (id, code, name, system_id) VALUES "
                            "(500, '500', ?, 1), (501, '501', ?, 1)"),
             {QStringLiteral("نقش بي دارنده"), QStringLiteral("نقش خودي")});
    a().exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT 500, "
                            "id, 1 FROM al_units WHERE code IN (7, 12)"));
    a().exec(QStringLiteral("INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) SELECT 501, "
                            "id, 1 FROM al_units WHERE code = 13"));
    const QString granted = QStringLiteral(
        "SELECT COUNT(*) FROM al_rolesunits WHERE role_id = ? AND COALESCE(hasaccess, 0) = 1");
    const QString roles = QStringLiteral("SELECT COUNT(*) FROM al_roles WHERE id = ?");

    Answerer answers;
    auto w = loggedWindow(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActRolesUnits"));
    auto* form = opened<shell::TFrmRolesUnits>(*w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->QRoles->locate(QStringLiteral("id"), 500));
    form->editClick();
    QTest::qWait(30);
    EXPECT_FALSE(form->editing());
    const QString beyond = QStringLiteral("به شما داده نشده است");
    EXPECT_TRUE(answers.saw(beyond)) << answers.seen.join(u'\n').toStdString();

    answers.seen.clear();
    QApplication::setActiveWindow(w.get());
    QTest::mouseClick(form->navRoles->button(DataNavigator::Delete), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(answers.saw(beyond)) << answers.seen.join(u'\n').toStdString();
    const shell::RoleGrants grants(a(), w->s);
    EXPECT_THROW(grants.saveRoleUnits(500, form->elementIds(), {}), Abort);
    EXPECT_THROW(grants.deleteRole(500), Abort);
    EXPECT_EQ(count(granted, {500}), 2);
    EXPECT_EQ(count(roles, {500}), 1);

    // His own units only: he changes and deletes it.
    ASSERT_TRUE(form->QRoles->locate(QStringLiteral("id"), 501));
    form->editClick();
    EXPECT_TRUE(form->editing());
    form->cancelClick();
    answers.seen.clear();
    QTest::mouseClick(form->navRoles->button(DataNavigator::Delete), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(count(roles, {501}), 0) << answers.seen.join(u'\n').toStdString();
}

// A window that writes by statements of its own: the report list deletes a report and its rows
// in one transaction, after its question. With full rights the delete passes, reading his
// standing once for the click whatever the number of its statements; once a second connection
// took his standing away, the delete is refused with one Persian message and nothing goes.
TEST_P(SessionStandingTest, TheReportListsOwnDeleteStopsOnceHisStandingIsGone)
{
    struct Case {
        const char* name;
        QStringList withdraw; // each bound to the user's id
        QString refusal;
    };
    const QString rolesUnit =
        QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = ? AND unit_id IN "
                       "(SELECT id FROM al_units WHERE code = 66)");
    const QList<Case> cases = {
        {"the window's unit withdrawn", {rolesUnit}, kWithdrawn},
        {"his roles made inactive",
         {QStringLiteral("UPDATE al_usersroles SET inactive = 1 WHERE user_id = ?")},
         kWithdrawn},
        {"his region taken",
         {QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ?")},
         kRegionTaken},
        {"the user deleted",
         {QStringLiteral("DELETE FROM al_usersroles WHERE user_id = ?"),
          QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ?"),
          QStringLiteral("DELETE FROM al_users WHERE id = ?")},
         kUserGone},
    };
    int number = 0, reportsMade = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("r%1").arg(++number);
        const int self = makeFullUser(code);
        const auto addReport = [&] {
            const int id =
                a().query(QStringLiteral("INSERT INTO P_RPG (RepNO, RepName, systemid, "
                                         "Region_Id, OwnerID, Permission, IsAdvanced) VALUES "
                                         "(?, ?, 7, 1301, ?, 7, 1) RETURNING ID"),
                          {700 + ++reportsMade, QStringLiteral("گزارش ") + code, self})
                    .value(0, 0)
                    .toInt();
            a().exec(QStringLiteral("INSERT INTO P_RPG_Fields (RPG_ID) VALUES (?)"), {id});
            return id;
        };
        const int spare = addReport();
        const int kept = addReport();
        const QString reports = QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE ID = ?");
        const QString fields = QStringLiteral("SELECT COUNT(*) FROM P_RPG_Fields WHERE RPG_ID = ?");

        Answerer answers;
        auto w = loggedWindow(code, QStringLiteral("pw"), 1301);
        w->actions()->execute(QStringLiteral("act_RPG"));
        auto* form = opened<reports::TfrmRPG>(*w);
        ASSERT_NE(form, nullptr);
        auto* remove = form->findChild<QPushButton*>(QStringLiteral("btnDelete"));
        ASSERT_NE(remove, nullptr);
        const auto* guard = w->a.scopedData<foundation::SessionGuard>();
        ASSERT_NE(guard, nullptr);

        // Standing: one re-read for the click's statements.
        ASSERT_TRUE(form->list()->locate(QStringLiteral("ID"), spare));
        const int reads = guard->writeReads();
        QTest::mouseClick(remove, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_EQ(count(reports, {spare}), 0) << answers.seen.join(u'\n').toStdString();
        EXPECT_EQ(count(fields, {spare}), 0);
        EXPECT_EQ(guard->writeReads(), reads + 1);

        ASSERT_TRUE(form->list()->locate(QStringLiteral("ID"), kept));
        for (const QString& sql : c.withdraw)
            a().exec(sql, {self});
        answers.seen.clear();
        QTest::mouseClick(remove, Qt::LeftButton);
        QTest::qWait(50);
        // The question, then one refusal.
        EXPECT_EQ(answers.seen.size(), 2) << answers.seen.join(u'\n').toStdString();
        EXPECT_TRUE(answers.saw(c.refusal)) << answers.seen.join(u'\n').toStdString();
        EXPECT_EQ(count(reports, {kept}), 1);
        EXPECT_EQ(count(fields, {kept}), 1);
    }
}

// The import writes on a connection of its own: rights withdrawn while its window is open stop
// the import at its first write, with the Persian reason, and no person is written.
TEST_P(SessionStandingTest, TheImportsOwnConnectionStopsOnceHisStandingIsGone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath(QLatin1String(exchange::kDemoPersonnelFileName));
    ASSERT_TRUE(exchange::writeDemoPersonnelDat(file));
    const QString persons = QStringLiteral("SELECT COUNT(*) FROM p_master_1");
    const QString fileOnly =
        QStringLiteral("SELECT COUNT(*) FROM p_master_1 WHERE f_cod IN (1004, 1005, 1006)");
    struct Case {
        const char* name;
        QString withdraw; // bound to the user's id
        QString refusal;
    };
    const QList<Case> cases = {
        {"his roles made inactive",
         QStringLiteral("UPDATE al_usersroles SET inactive = 1 WHERE user_id = ?"), kWithdrawn},
        {"his region taken", QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ?"),
         kRegionTaken},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("i%1").arg(++number);
        const int self = makeFullUser(code);
        const int before = count(persons);
        auto w = loggedWindow(code, QStringLiteral("pw"), 1301);
        QStringList ended;
        bool opened = false;
        onModal<exchange::TImportFrm>([&](exchange::TImportFrm* form) {
            opened = true;
            QTest::mouseClick(form->btnNext, Qt::LeftButton);
            QTest::mouseClick(form->edFileName, Qt::LeftButton);
            QTest::keyClicks(form->edFileName, file);
            a().exec(c.withdraw, {self});
            {
                ModalAnswers modal(w->a);
                modal.leave = form;
                QTest::mouseClick(form->btnImport, Qt::LeftButton);
                ended = modal.messages();
            }
            QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        });
        w->actions()->execute(QStringLiteral("ActImport"));
        ASSERT_TRUE(opened);
        EXPECT_TRUE(ended.join(u'\n').contains(c.refusal)) << ended.join(u'\n').toStdString();
        EXPECT_EQ(count(persons), before);
        EXPECT_EQ(count(fileOnly), 0);
    }
}

// A connection opened by a run in the background (the need run's) carries the same guard: its
// writes pass while the user stands, and stop once his region is taken.
TEST_P(SessionStandingTest, AConnectionOpenedInAnotherThreadStopsOnceHisRegionIsTaken)
{
    addTemplate();
    const int self = makeFullUser(QStringLiteral("k1301"));
    auto w = loggedWindow(QStringLiteral("k1301"), QStringLiteral("pw"), 1301);
    const auto renameInAThread = [&](const QString& name) {
        QString failure;
        std::unique_ptr<QThread> t(QThread::create([&] {
            try {
                std::unique_ptr<db::Connection> own = w->a.clone();
                own->exec(QStringLiteral("UPDATE b_sign_templates SET name = ? WHERE id = 901"),
                          {name});
            } catch (const db::DbError& e) {
                failure = e.text();
            }
        }));
        t->start();
        t->wait();
        return failure;
    };
    EXPECT_EQ(renameInAThread(QStringLiteral("نمونه دو")), QString());
    EXPECT_EQ(templateName(), QStringLiteral("نمونه دو"));

    a().exec(QStringLiteral("DELETE FROM al_user_regions WHERE user_id = ?"), {self});
    const QString failure = renameInAThread(QStringLiteral("نمونه سه"));
    EXPECT_TRUE(failure.startsWith(kRegionTaken)) << failure.toStdString();
    EXPECT_EQ(templateName(), QStringLiteral("نمونه دو"));
}

// A command's handler that shows a dialog of its own: the dialog's writes go under the command's
// unit, so once that unit is withdrawn from the user its next write is refused.
TEST_P(SessionStandingTest, AHandlersDialogWritesUnderItsCommandsUnit)
{
    addTemplate();
    const int self = makeFullUser(QStringLiteral("k1301"));
    auto w = loggedWindow(QStringLiteral("k1301"), QStringLiteral("pw"), 1301);
    QStringList failures;
    w->actions()->setHandler(QStringLiteral("ActRepMngmt"), [&] {
        QDialog dialog(w.get());
        auto* rename = new QPushButton(QStringLiteral("تغيير نام"), &dialog);
        QObject::connect(rename, &QPushButton::clicked, [&] {
            try {
                w->a.exec(QStringLiteral("UPDATE b_sign_templates SET name = ? WHERE id = 901"),
                          {rename->text() + QString::number(failures.size())});
                failures << QString();
            } catch (const db::DbError& e) {
                failures << e.text();
            }
        });
        dialog.exec();
    });
    onModal<QDialog>([&](QDialog* dialog) {
        auto* rename = dialog->findChild<QPushButton*>();
        ASSERT_NE(rename, nullptr);
        QTest::mouseClick(rename, Qt::LeftButton);
        a().exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = ? AND unit_id IN "
                                "(SELECT id FROM al_units WHERE code = 23)"),
                 {self});
        QTest::mouseClick(rename, Qt::LeftButton);
        dialog->reject();
    });
    w->actions()->execute(QStringLiteral("ActRepMngmt"));
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0], QString());
    EXPECT_TRUE(failures[1].startsWith(kWithdrawn)) << failures[1].toStdString();
    EXPECT_EQ(templateName(), QStringLiteral("تغيير نام0"));
}
