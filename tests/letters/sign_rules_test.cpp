/*
 * Drives the two rule editors, TFrmSignSqlRuleMgmt and TFrmSignHoursMgmt, against a test database
 * and checks what they store, refuse and show. A test gets its form from the fixture's editor(),
 * changes the rules data set directly or through the navigator, then compares the table, the data
 * set state and the messages caught by ModalReplies. FormulaAnswer plays the user where the
 * formula editor opens as a modal dialog. Session rights and installation level are fixture state,
 * set before the editor that is to work under them is built. One test carries a rule on into the
 * letter form to see it applied there.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "letters/letter_form_fixture.h"
#include "letters/modal_replies.h"
#include "letters/sign_rule_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/form_lock.h"
#include "widgets/formula_form.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using letters::SignRuleEditor;
using letters::SignRuleSets;
using letters::TFrmSignHoursMgmt;
using letters::TFrmSignSqlRuleMgmt;

namespace
{

// One piece of a condition typed in the formula editor: a field by its title, an operator
// button and a value.
struct Typed {
    // Has to equal an entry of the editor's field list: findText() gives -1 for an unknown title,
    // and the list is then left with nothing selected.
    QString fieldTitle;
    // Object name of the operator's QToolButton, such as "btnOp6", not the operator sign itself.
    const char* op;
    QString value;
};

// Answers the next formula editor the way a user does: picks the field, presses the
// operator, types the value and accepts. Any other dialog (a refused condition) is closed and
// noted.
class FormulaAnswer : public QObject
{
public:
    // Starts polling at once, so the object has to exist before the action that opens the dialog.
    // The ticks then arrive through the event loop that the modal dialog runs.
    explicit FormulaAnswer(Typed typed) : m_typed(std::move(typed))
    {
        connect(&m_timer, &QTimer::timeout, this, &FormulaAnswer::check);
        m_timer.start(10);
    }
    // Set just before OK is clicked: it tells that the editor was filled in, not that the
    // condition was accepted. A refusal shows up in others instead.
    bool answered = false;
    QStringList others;

private:
    void check()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // The property stays on the dialog, so a later tick leaves alone one that was already
        // handled. Without it an editor that remains open would get the same field and value typed
        // in again.
        if (!modal || !modal->isVisible() || modal->property("rzSeen").toBool()) return;
        modal->setProperty("rzSeen", true);
        auto* editor = qobject_cast<orgs::TFrmFormula*>(modal);
        if (!editor) {
            others << modal->metaObject()->className();
            // Relies on every modal widget met here being a QDialog. Rejecting it lets the blocked
            // caller go on, and the class name noted above tells the test what came up.
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        editor->cmbFields->setCurrentIndex(editor->cmbFields->findText(m_typed.fieldTitle));
        QTest::mouseClick(editor->btnFieldOk, Qt::LeftButton);
        QTest::mouseClick(editor->findChild<QToolButton*>(QLatin1String(m_typed.op)),
                          Qt::LeftButton);
        // Typed keys go in at the cursor, so it is moved behind the text that the field and
        // operator buttons have put in.
        editor->memFormula->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->memFormula, m_typed.value);
        answered = true;
        QTest::mouseClick(editor->btnOk, Qt::LeftButton);
    }

    Typed m_typed;
    QTimer m_timer;
};

// Runs both editors on the letter form's fixture, so a rule saved here can be tried on a real
// letter form within the same test.
class SignRulesTest : public rztest::LetterFormDbTest
{
protected:
    void SetUp() override
    {
        LetterFormDbTest::SetUp();
        // A skip or fatal failure inside the base SetUp() only returns from that function, so it
        // has to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // This is the state that the scope test expects back as state_id 1 for levels 0 and 1.
        session.StateId = 1;
        session.IsAdmin = true;
    }

    // The editor with the program's own access check, for a user whose role grants every
    // letter unit but the refused ones.
    template <class Form> std::unique_ptr<Form> editor(const QList<int>& refused = {})
    {
        auto f = std::make_unique<Form>(a(), session, rztest::letterAccess(a(), session, refused));
        // The branch not taken is discarded at compile time, so a form type needs only its own
        // open method.
        if constexpr (std::is_same_v<Form, TFrmSignSqlRuleMgmt>)
            f->OpenSignRules();
        else
            f->OpenSignHoursRules();
        f->resize(1100, 700);
        // The rights tests read isVisible() of the navigator buttons, which is false for any child
        // of a window that has not been shown.
        f->show();
        return f;
    }

    qint64 count(const char* table)
    {
        // The table name becomes part of the SQL text, so pass literal names only.
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))
            .toLongLong();
    }

    // A new rule with the given values, posted through the navigator; the messages shown
    // are collected.
    static void newRule(SignRuleEditor& f, const QVariant& priority, const QVariant& code,
                        const QVariant& message)
    {
        // Leaves the data set in Insert state without posting: the caller adds a condition if it
        // wants one, then clicks Post or Cancel itself.
        f.navigator()->click(DataNavigator::Insert);
        DataSet& r = f.sets().rules();
        r.set(QStringLiteral("priority"), priority);
        r.set(QStringLiteral("errorcode"), code);
        r.set(QStringLiteral("errormessage"), message);
    }

    // Creates the answer before triggering the action, as trigger() is expected to return only
    // once the editor has closed. A failed ASSERT leaves just this helper, and the calling test
    // goes on to its own checks.
    static void writeCondition(SignRuleEditor& f, SignRuleSets::Part part, const Typed& typed)
    {
        FormulaAnswer answer(typed);
        f.pane(part).formula->trigger();
        ASSERT_TRUE(answer.answered);
        ASSERT_TRUE(answer.others.isEmpty()) << answer.others.join(u',').toStdString();
    }
};

// The second rule differs from the first in priority, message and condition part, so the shared
// code 101 alone makes it a duplicate. Editing the first rule afterwards shows that a rule is not
// compared with itself.
TEST_P(SignRulesTest, ADuplicateCodeIsRefusedAndTheSameRuleSavesAgain)
{
    auto f = editor<TFrmSignSqlRuleMgmt>();
    DataSet& r = f->sets().rules();
    newRule(*f, 1, 101, QStringLiteral("ساعات زياد"));
    f->sets().setCondition(SignRuleSets::Row, QStringLiteral("[ساعت] > 36"),
                           QStringLiteral("SD.hours > 36"));
    rztest::ModalReplies replies(a());
    f->navigator()->click(DataNavigator::Post);
    ASSERT_EQ(r.state(), DataSetState::Browse) << replies.texts().join(u'\n').toStdString();
    const qint64 first = r.value(QStringLiteral("id")).toLongLong();
    EXPECT_GT(first, 0);

    // a second rule with the same code is refused and keeps what was typed
    newRule(*f, 2, 101, QStringLiteral("قانون ديگر"));
    f->sets().setCondition(SignRuleSets::Unit, QStringLiteral("[كد واحد] = 501"),
                           QStringLiteral("O.id = 501"));
    f->navigator()->click(DataNavigator::Post);
    EXPECT_EQ(replies.count(QStringLiteral("كد خطا تكراري مي باشد")), 1);
    EXPECT_EQ(r.state(), DataSetState::Insert);
    EXPECT_EQ(r.value(QStringLiteral("errormessage")).toString(), QStringLiteral("قانون ديگر"));
    EXPECT_EQ(count("b_signrules"), 1);
    // No message may come up while a transaction is open, since it would stay open until the user
    // answers.
    EXPECT_EQ(replies.maxOpenTransactions(), 0);
    // Ends the refused insert, so that the data set can move to the first rule.
    f->navigator()->click(DataNavigator::Cancel);

    // the stored rule saves again under its own code
    ASSERT_TRUE(r.locate(QStringLiteral("id"), first));
    r.edit();
    r.set(QStringLiteral("errormessage"), QStringLiteral("ساعات بيش از حد"));
    f->navigator()->click(DataNavigator::Post);
    EXPECT_EQ(r.state(), DataSetState::Browse);
    // Still the one refusal from above: replies collects over the whole test, so the second save
    // added no message.
    EXPECT_EQ(replies.seen.size(), 1);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT errormessage FROM b_signrules WHERE id = ?"), {first})
            .toString(),
        QStringLiteral("ساعات بيش از حد"));
}

// Cases may lack several things at once, which shows the order of the checks. The first has
// neither priority nor condition and is told about the priority; the second lacks code, message
// and condition and is told about the code. Text of spaces counts as empty, both for the message
// and for the Persian side of a condition.
TEST_P(SignRulesTest, SaveChecksRunInOrderAndARowConditionAloneIsEnough)
{
    struct Case {
        const char* what;
        QVariant priority, code, message;
        QString userText, sqlText; // of the row condition
        const char16_t* refusal;   // null: saved
    } const cases[] = {
        {"no priority", {}, 5, "پيغام", "", "", u"اولويت كنترل خطا را مشخص نماييد"},
        {"no code", 1, {}, "", "", "", u"كد خطا را وارد نماييد"},
        {"no message", 1, 5, "  ", "[ساعت] > 1", "SD.hours > 1", u"پيغام خطا را وارد نماييد"},
        {"no condition", 1, 5, "پيغام", "", "", u"حداقل يك شرط معتبر براي خطا ثبت نماييد"},
        {"SQL without Persian", 1, 5, "پيغام", "  ", "SD.hours > 1",
         u"حداقل يك شرط معتبر براي خطا ثبت نماييد"},
        {"row condition alone", 1, 5, "پيغام", "[ساعت] > 1", "SD.hours > 1", nullptr},
    };
    auto f = editor<TFrmSignSqlRuleMgmt>();
    DataSet& r = f->sets().rules();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that seen counts only the messages of this one.
        rztest::ModalReplies replies(a());
        newRule(*f, c.priority, c.code, c.message);
        if (!c.userText.isEmpty() || !c.sqlText.isEmpty())
            f->sets().setCondition(SignRuleSets::Row, c.userText, c.sqlText);
        f->navigator()->click(DataNavigator::Post);
        if (c.refusal) {
            // Exactly one message: the first failed check ends the save, and the later ones are
            // not reported with it.
            ASSERT_EQ(replies.seen.size(), 1);
            EXPECT_TRUE(replies.seen[0].text.contains(QString::fromUtf16(c.refusal)))
                << replies.seen[0].text.toStdString();
            EXPECT_EQ(r.state(), DataSetState::Insert);
            // Holds only while the saving case stays last in the table. The cases can also share
            // code 5 because no refused rule is stored.
            EXPECT_EQ(count("b_signrules"), 0);
            f->navigator()->click(DataNavigator::Cancel);
        } else {
            EXPECT_TRUE(replies.seen.isEmpty());
            EXPECT_EQ(r.state(), DataSetState::Browse);
            EXPECT_EQ(count("b_signrules"), 1);
        }
    }
}

// With level 0 the rule gets region 1301 and state 1, with level 1 the state alone, and with level
// 2 region 1000 and no state.
TEST_P(SignRulesTest, ANewRuleTakesTheScopeOfTheInstallationLevel)
{
    struct Case {
        int level;
        QVariant region, state;
    } const cases[] = {{0, 1301, 1}, {1, 0, 1}, {2, 1000, 0}};
    // Counts up over the whole test, because the saved rules stay in the table and a repeated code
    // would be refused.
    int code = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Set before the editor is built, and each level gets an editor of its own, so no form
        // lives through a change of level.
        session.InstallLevel = c.level;
        auto f = editor<TFrmSignSqlRuleMgmt>();
        newRule(*f, 1, code++, QStringLiteral("پيغام"));
        f->sets().setCondition(SignRuleSets::Row, QStringLiteral("[ساعت] > 1"),
                               QStringLiteral("SD.hours > 1"));
        f->navigator()->click(DataNavigator::Post);
        const db::Rows rows =
            a().query(QStringLiteral("SELECT region_id, state_id FROM b_signrules WHERE id = ?"),
                      {f->sets().rules().value(QStringLiteral("id"))});
        ASSERT_EQ(rows.size(), 1);
        // toInt() gives 0 for NULL too, so an expected 0 does not tell a stored zero from an empty
        // column.
        EXPECT_EQ(rows.value(0, 0).toInt(), c.region.toInt());
        EXPECT_EQ(rows.value(0, 1).toInt(), c.state.toInt());
    }

    // a region picked by hand stays
    session.InstallLevel = 2;
    auto f = editor<TFrmSignSqlRuleMgmt>();
    newRule(*f, 1, code++, QStringLiteral("پيغام"));
    f->sets().setCondition(SignRuleSets::Row, QStringLiteral("[ساعت] > 1"),
                           QStringLiteral("SD.hours > 1"));
    // Comes after the insert and replaces the 1000 that level 2 would store. The region's name has
    // to follow at once, before the post, while the state stays 0.
    f->sets().setRegion(QStringLiteral("1302"));
    EXPECT_EQ(f->sets().rules().text(QStringLiteral("region_name")), QStringLiteral("ناحيه دو"));
    f->navigator()->click(DataNavigator::Post);
    const db::Rows rows =
        a().query(QStringLiteral("SELECT region_id, state_id FROM b_signrules WHERE id = ?"),
                  {f->sets().rules().value(QStringLiteral("id"))});
    EXPECT_EQ(rows.value(0, 0).toInt(), 1302);
    EXPECT_EQ(rows.value(0, 1).toInt(), 0);
}

// Follows one rule all the way: written in the formula editor, stored as SQL, then applied by a
// letter form opened after the save. The rule is built with 36, a row with 40 hours is refused,
// and the same row with 30 hours is saved.
TEST_P(SignRulesTest, ARuleWrittenInTheEditorIsAppliedByTheLetterForm)
{
    auto f = editor<TFrmSignSqlRuleMgmt>();
    DataSet& r = f->sets().rules();
    // only the row condition can be written while the rule is browsed
    EXPECT_FALSE(f->pane(SignRuleSets::Header).formula->isEnabled());
    EXPECT_TRUE(f->pane(SignRuleSets::Row).formula->isEnabled());
    newRule(*f, 1, 120, QStringLiteral("سطر ابلاغ بيش از 36 ساعت است"));
    EXPECT_TRUE(f->pane(SignRuleSets::Header).formula->isEnabled());
    writeCondition(*f, SignRuleSets::Row, {QStringLiteral("ساعت"), "btnOp6", QStringLiteral("36")});
    const QString sql = r.value(QStringLiteral("signdsqltext")).toString();
    EXPECT_TRUE(sql.contains(QStringLiteral("SD.hours"))) << sql.toStdString();
    EXPECT_EQ(f->pane(SignRuleSets::Row).sql->toPlainText(), sql);
    EXPECT_TRUE(f->pane(SignRuleSets::Row).user->toPlainText().contains(QStringLiteral("[ساعت]")));
    rztest::ModalReplies replies(a());
    f->navigator()->click(DataNavigator::Post);
    ASSERT_EQ(r.state(), DataSetState::Browse) << replies.texts().join(u'\n').toStdString();

    auto letter = openForm();
    letter->show();
    DataSet& h = letter->sets().header();
    letter->headerNavigator()->click(DataNavigator::Insert);
    h.set(QStringLiteral("personnel_id"), 9001);
    letter->rowsNavigator()->click(DataNavigator::Insert);
    fillRow(letter->sets().rows(), 40);
    letter->save();
    // ruleErrors belongs to the fixture and is not emptied by the next save, hence the clear()
    // before the second try.
    ASSERT_EQ(ruleErrors.size(), 1);
    EXPECT_EQ(ruleErrors[0].message, QStringLiteral("سطر ابلاغ بيش از 36 ساعت است"));
    EXPECT_EQ(count("b_significations_detail"), 0);

    // within the rule the row saves
    ruleErrors.clear();
    // The refused row is still there to be corrected in place; nothing has to be inserted again.
    letter->sets().rows().set(QStringLiteral("hours"), 30);
    letter->save();
    EXPECT_TRUE(ruleErrors.isEmpty());
    EXPECT_EQ(count("b_significations_detail"), 1);
}

// Units 111 to 113 govern the SQL rule editor and 142 to 144 the hours editor. Refusing an
// editor's own three has to hide all its change buttons, while refusing the other editor's three
// has to leave all of them.
TEST_P(SignRulesTest, WithoutTheirUnitsTheEditorsOnlyBrowse)
{
    // SetUp signs in an administrator; the refusals are tried as an ordinary user.
    session.IsAdmin = false;
    const auto changes = [](SignRuleEditor& f) {
        int shown = 0;
        for (DataNavigator::Button b :
             {DataNavigator::Insert, DataNavigator::Edit, DataNavigator::Delete})
            shown += f.navigator()->button(b)->isVisible() ? 1 : 0;
        return shown;
    };
    for (bool hours : {false, true}) {
        SCOPED_TRACE(hours);
        const QList<int> own = hours ? QList<int>{142, 143, 144} : QList<int>{111, 112, 113};
        const QList<int> other = hours ? QList<int>{111, 112, 113} : QList<int>{142, 143, 144};
        for (bool refused : {true, false}) {
            std::unique_ptr<SignRuleEditor> f;
            if (hours)
                f = editor<TFrmSignHoursMgmt>(refused ? own : other);
            else
                f = editor<TFrmSignSqlRuleMgmt>(refused ? own : other);
            EXPECT_EQ(changes(*f), refused ? 0 : 3);
            EXPECT_EQ(f->grid()->editTriggers() == QAbstractItemView::NoEditTriggers, refused);
        }
    }
}

TEST_P(SignRulesTest, ALockedEditorOnlyShows)
{
    a().exec(QStringLiteral("INSERT INTO b_signrules (id, priority, errorcode, errormessage, "
                            "signdusertext, signdsqltext) VALUES (1, 1, 7, 'پيغام', "
                            "'[ساعت] > 1', 'SD.hours > 1')"));
    for (bool hours : {false, true}) {
        SCOPED_TRACE(hours);
        std::unique_ptr<SignRuleEditor> f;
        if (hours)
            f = editor<TFrmSignHoursMgmt>();
        else
            f = editor<TFrmSignSqlRuleMgmt>();
        // The user is an administrator with no unit refused, so only the lock can account for what
        // is blocked below.
        foundation::LockFormReadOnly(f.get());
        DataSet& r = f->sets().rules();
        for (int p = 0; p < SignRuleSets::PartCount; ++p)
            EXPECT_FALSE(f->pane(SignRuleSets::Part(p)).formula->isEnabled());
        EXPECT_THROW(r.insert(), Abort);
        // The rule inserted above belongs to the SQL editor's table. The hours editor opens
        // without records, so there is nothing to edit or remove in it.
        if (!r.isEmpty()) {
            EXPECT_THROW(r.edit(), Abort);
            EXPECT_THROW(r.remove(), Abort);
        }
        EXPECT_THROW(f->sets().setCondition(SignRuleSets::Row, QStringLiteral("x"),
                                            QStringLiteral("SD.hours > 2")),
                     Abort);
        // the view toggles still work
        const SignRuleEditor::ConditionPane& row = f->pane(SignRuleSets::Row);
        // Widgets on a hidden tab page report isVisible() as false, so the page with the row
        // condition has to be in front first.
        f->conditionTabs()->setCurrentIndex(1);
        QTest::mouseClick(row.toggle, Qt::LeftButton);
        EXPECT_TRUE(row.sql->isVisible());
        EXPECT_FALSE(row.user->isVisible());
        // The button names the view it switches to, not the one on show: Persian while the SQL is
        // visible, SQL while the Persian text is.
        EXPECT_EQ(row.toggle->text(), QStringLiteral("فارسي"));
        QTest::mouseClick(row.toggle, Qt::LeftButton);
        EXPECT_FALSE(row.sql->isVisible());
        EXPECT_TRUE(row.user->isVisible());
        EXPECT_EQ(row.toggle->text(), QStringLiteral("SQL"));
    }
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT signdsqltext FROM b_signrules")).toString(),
              QStringLiteral("SD.hours > 1"));
    EXPECT_EQ(count("b_signhoursrules"), 0);
}

// Refuses one unit at a time, so each is tied to a single button: with 143 refused the hours
// editor loses Edit but keeps Insert and Delete. Numbers above 140 select the hours editor.
TEST_P(SignRulesTest, RightsHideTheNavigatorButtonsTheyRefuse)
{
    session.IsAdmin = false;
    struct Case {
        int refused;
        DataNavigator::Button hidden;
    } const cases[] = {{111, DataNavigator::Insert}, {112, DataNavigator::Edit},
                       {113, DataNavigator::Delete}, {142, DataNavigator::Insert},
                       {143, DataNavigator::Edit},   {144, DataNavigator::Delete}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        std::unique_ptr<SignRuleEditor> f;
        if (c.refused > 140)
            f = editor<TFrmSignHoursMgmt>({c.refused});
        else
            f = editor<TFrmSignSqlRuleMgmt>({c.refused});
        for (DataNavigator::Button b :
             {DataNavigator::Insert, DataNavigator::Edit, DataNavigator::Delete})
            EXPECT_EQ(f->navigator()->button(b)->isVisible(), b != c.hidden) << int(b);
    }
}

TEST_P(SignRulesTest, AnHoursRuleNeedsItsHoursAndKeepsItsFlags)
{
    auto f = editor<TFrmSignHoursMgmt>();
    DataSet& r = f->sets().rules();
    rztest::ModalReplies replies(a());
    // Hours left empty and hours of 0 are refused with the same message.
    for (const QVariant& hours : {QVariant(), QVariant(0)}) {
        f->navigator()->click(DataNavigator::Insert);
        if (!hours.isNull()) r.set(QStringLiteral("trainhours"), hours);
        f->navigator()->click(DataNavigator::Post);
        EXPECT_EQ(r.state(), DataSetState::Insert);
        f->navigator()->click(DataNavigator::Cancel);
    }
    ASSERT_EQ(replies.seen.size(), 2);
    EXPECT_EQ(replies.count(QStringLiteral("مقدار ساعت موظف هفتگي را وارد نماييد")), 2);

    // no condition is needed; the flags are check columns first in the grid
    f->navigator()->click(DataNavigator::Insert);
    r.set(QStringLiteral("trainhours"), 24);
    r.set(QStringLiteral("taghlil"), true);
    f->navigator()->click(DataNavigator::Post);
    ASSERT_EQ(r.state(), DataSetState::Browse);
    EXPECT_EQ(replies.seen.size(), 2);
    const db::Rows rows = a().query(QStringLiteral(
        "SELECT trainhours, overload, taghlil, region_id, state_id FROM b_signhoursrules"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.value(0, 0).toInt(), 24);
    // Only taghlil was set, so overload has to be stored as 0 without having been touched.
    EXPECT_EQ(rows.value(0, 1).toInt(), 0);
    EXPECT_EQ(rows.value(0, 2).toInt(), 1);
    EXPECT_EQ(rows.value(0, 3).toInt(), 1301);
    EXPECT_EQ(rows.value(0, 4).toInt(), 1);
    const QList<int> shown = f->grid()->visibleColumns();
    ASSERT_GE(shown.size(), 3);
    // The grid lists its visible columns as field indexes, which is why shown[0] can be looked up
    // in the data set directly.
    EXPECT_EQ(r.field(shown[0]).name, QStringLiteral("overload"));
    EXPECT_EQ(r.field(shown[0]).kind, FieldKind::Boolean);
}

} // namespace

// TEST_P only defines the tests; they need this instantiation to get their parameter and run.
RZ_INSTANTIATE_DB_TEST(SignRulesTest);
