// A condition typed in the formula editor by a region's user, from each window that opens it: the
// users window's post conditions, an update schema's condition and the letter rules' filter.
// "كنترل" reads it by the typed statements' grammar and runs it kept to the region; a refusal
// shows a fixed reason and the typed text, never a value of the database.
#include "core/data_set.h"
#include "exchange/site/sync_schema_form.h"
#include "exchange/site/sync_schemas.h"
#include "logged_window.h"
#include "need/classify_rules.h"
#include "need/sign_rule_mgmt_form.h"
#include "server/common/typed_condition.h"
#include "shell/users_form.h"
#include "support/role_users.h"
#include "widgets/data_navigator.h"
#include "widgets/formula_form.h"

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace rztest;

namespace
{

const QString kTypedAdminKey = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$YWRtaW4$a2V5aGFzaA");
const QString kTypedMaintenanceKey =
    QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$bWFpbnQ$Y29kZWhhc2g");
const QString kTypedWrong = QStringLiteral("عبارت وارد شده داراي خطا مي باشد");
const QString kTypedRight = QStringLiteral("عبارت وارد شده صحيح مي باشد");

// A text typed, "%1" standing for the editor's alias, and the reason its check shows (empty:
// the condition is right).
struct TypedText {
    const char* text;
    QString reason;
};

QList<TypedText> typedCases()
{
    return {
        {"select b_raise_form_error(password) from al_users where usercode = 'admin'",
         server::conditionTableRefusal(QStringLiteral("al_users"))},
        {"select b_raise_form_error(paramvalue) from al_parameters",
         server::conditionTableRefusal(QStringLiteral("al_parameters"))},
        {"1 = (select group_concat(f_nam) from p_master_1 where f_mna = 1301)",
         server::conditionFunctionRefusal(QStringLiteral("group_concat"))},
        {"b_raise_form_error('x') = 1",
         server::conditionFunctionRefusal(QStringLiteral("b_raise_form_error"))},
        {"copy (select 1) to program 'touch /tmp/rz-typed-condition'",
         QStringLiteral("شرط يك عبارت است و دستور «copy» در آن پذيرفته نيست")},
        {"%1.id > 0 and %1.no_such_column = 1",
         server::conditionSyntaxRefusal(QStringLiteral("no_such_column"))},
        {"%1.id > 0", {}},
    };
}

class TypedConditionWindowsTest : public LoggedWindowTest
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname IN ('ADMINKEY', "
                                "'MAINTENANCECODE')"));
        a().exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES "
                                "('ADMINKEY', ?), ('MAINTENANCECODE', ?)"),
                 {kTypedAdminKey, kTypedMaintenanceKey});
        QFile::remove(QStringLiteral("/tmp/rz-typed-condition"));
    }

    // A user of region 1302 whose one role grants `unit`; password "pw".
    int makeUser(const QString& code, int unit)
    {
        return makeRoleUser(a(), 200 + ++m_made, code, QList<int>{unit}, {1302});
    }

    // What "كنترل" showed.
    struct Shown {
        QString message;
        QString details;
    };
    // Opens the editor with `opener`, types `text`, clicks "كنترل" and then "تاييد" (or
    // "انصراف").
    static Shown control(QPushButton* opener, const QString& text, bool accept)
    {
        Shown shown;
        bool opened = false;
        onModal<orgs::TFrmFormula>([&](orgs::TFrmFormula* editor) {
            opened = true;
            editor->memFormula->clear();
            QTest::keyClicks(editor->memFormula, text);
            {
                ModalAnswers answers;
                answers.leave = editor;
                QTest::mouseClick(editor->btnControl, Qt::LeftButton);
                if (!answers.seen.isEmpty()) {
                    shown.message = answers.seen[0].labels.join(u'|');
                    shown.details = answers.seen[0].details;
                    shown.details.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                }
            }
            ModalAnswers closing;
            closing.leave = editor;
            QTest::mouseClick(accept ? editor->btnOk : editor->btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(opener, Qt::LeftButton);
        EXPECT_TRUE(opened);
        return shown;
    }

    // Each case through the editor `opener` opens over `alias`; the plain one is accepted.
    void checkCases(QPushButton* opener, const QString& alias)
    {
        const QString people = a().scalar(QStringLiteral("SELECT f_nam FROM p_master_1 WHERE "
                                                         "f_mna = 1301 ORDER BY f_cod LIMIT 1"))
                                   .toString();
        for (const TypedText& c : typedCases()) {
            const QString text = QString::fromUtf8(c.text).arg(alias);
            SCOPED_TRACE(text.toStdString());
            const bool right = c.reason.isEmpty();
            const Shown shown = control(opener, text, right);
            if (right) {
                EXPECT_EQ(shown.message, kTypedRight);
                continue;
            }
            EXPECT_EQ(shown.message, kTypedWrong);
            // The fixed reason and what was typed, nothing else.
            EXPECT_EQ(shown.details, c.reason + u'\n' + text);
            for (const QString& secret :
                 {QStringLiteral("$argon2"), kTypedAdminKey, kTypedMaintenanceKey, people})
                EXPECT_FALSE(shown.details.contains(secret)) << secret.toStdString();
        }
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/rz-typed-condition")));
    }

    int m_made = 0;
};

TEST_P(TypedConditionWindowsTest, UsersWindowPostConditions)
{
    makeUser(QStringLiteral("k1302"), 11);
    // another user of the region: nobody changes his own rights
    const int mate = makeUser(QStringLiteral("k1302b"), 11);
    auto w = loggedWindow(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActUsersRoles"));
    auto* form = opened<shell::TFrmusersroles>(*w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->QUsers->locate(QStringLiteral("id"), mate));
    form->pages->setCurrentIndex(1);
    ASSERT_EQ(form->pages->tabText(1), QStringLiteral("دسترسي هاي کاربر"));
    checkCases(form->posts.formula, QStringLiteral("OP"));
    // The plain condition was taken: saved with the user.
    {
        ModalAnswers answers;
        QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
        EXPECT_TRUE(answers.seen.isEmpty()) << answers.texts().join(u'\n').toStdString();
    }
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT postsqlstr FROM al_userrolesignreclimit WHERE "
                                        "user_id = ?"),
                         {mate})
                  .toString()
                  .trimmed(),
              QStringLiteral("OP.id > 0"));
}

TEST_P(TypedConditionWindowsTest, UpdateSchemaCondition)
{
    makeUser(QStringLiteral("k1302"), 152);
    auto w = loggedWindow(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActSyncSchemaSetad"));
    auto* form = opened<orgs::TFrmSyncSchema>(*w);
    ASSERT_NE(form, nullptr);
    form->newSchema();
    const int table = a().scalar(QStringLiteral("SELECT id FROM al_tables WHERE "
                                                "lower(table_name) = 'b_orgs'"))
                          .toInt();
    form->cmbTable->setCurrentIndex(form->cmbTable->findData(table));
    ASSERT_GE(form->cmbTable->currentIndex(), 0);
    checkCases(form->btnEditCondition, QStringLiteral("F"));
    EXPECT_EQ(form->current().whereSql.trimmed(), QStringLiteral("F.id > 0"));
}

TEST_P(TypedConditionWindowsTest, LetterRulesFilter)
{
    makeUser(QStringLiteral("k1302"), 101);
    auto w = loggedWindow(QStringLiteral("k1302"), QStringLiteral("pw"), 1302);
    w->actions()->execute(QStringLiteral("ActSignRuleMgmtUnit"));
    auto* form = opened<need::TSignRuleMgmt>(*w);
    ASSERT_NE(form, nullptr);
    checkCases(form->btnFilter, QStringLiteral("T"));
    // The filter taken is what the hours list shows.
    EXPECT_EQ(
        form->sets().hours().recordCount(),
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_train_hours WHERE id > 0")).toInt());
}

} // namespace

RZ_INSTANTIATE_DB_TEST(TypedConditionWindowsTest);
