#include "command_walk.h"
#include "core/access.h"
#include "logged_window.h"
#include "need/need_entry_form.h"
#include "need/need_form_base.h"
#include "server/demo/demo_data_letters.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/region_leaks.h"
#include "widgets/data_grid.h"
#include "widgets/lookup_combo.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTest>

using namespace rztest;

namespace
{

// Windows the walk does not open: the SQL console asks the maintenance code first.
QSet<QString> leftOut()
{
    return {QStringLiteral("actSQL1")};
}

// A user of region 1302 whose role holds every access unit but the administrator's own and
// the one that reaches every region, logged in through the real login, walks every command of
// the main window: nothing of region 1301 may show in what the windows list, offer or look up,
// also after a code of 1301 is typed into their code fields, and nothing of it may be written.
class RegionWalkTest : public LoggedWindowTest
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        addRegionUser(QStringLiteral("همه كارها"), QStringLiteral("code NOT IN (?, ?)"),
                      {foundation::AdminOnlyUnit, foundation::AllRegionsUnit});
        // the region's first unit has need lines, so that both need forms show rows
        server::addDemoNeedLines(a(), 1302, 1);
    }

    // The main window after the real login of the region's user.
    std::unique_ptr<shell::Tadmin> regionWindow()
    {
        auto w = loggedWindow(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302,
                              [](foundation::Session& s) { s.StatisticId = 1; });
        EXPECT_EQ(w->s.RegionId, 1302);
        EXPECT_FALSE(w->s.IsAdmin);
        EXPECT_EQ(foundation::dataRegionOf(w->a, w->s), 1302);
        return w;
    }

    struct Walk {
        QStringList leaks;
        QStringList opened;
        QStringList typedInto;
        QStringList stuck;         // modal windows that did not close when answered
        QStringList inTransaction; // modal windows shown while a transaction was open
        QList<std::pair<qint64, QString>> slowest; // ms a command took, with its name
    };

    void note(Walk& out, const QString& where, const QStringList& leaks)
    {
        for (const QString& l : leaks)
            out.leaks << where + QStringLiteral(" | ") + l;
    }

    // Types the other region's person code, then its unit code, into each code field of the
    // window a user can type into, leaving it with Tab; what the window shows then is judged.
    void typeCodes(QWidget* window, const QString& where, Walk& out)
    {
        for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
            if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly() ||
                edit->echoMode() != QLineEdit::Normal)
                continue;
            bool inner = false;
            for (QWidget* p = edit->parentWidget(); p && p != window; p = p->parentWidget())
                inner = inner || qobject_cast<QAbstractItemView*>(p) ||
                        qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p);
            if (inner) continue;
            const QString before = edit->text();
            out.typedInto << where + u' ' + edit->objectName();
            for (const auto& [code, name] : {std::pair{m_other.personCode, m_other.personName},
                                             std::pair{m_other.unitCode, m_other.unitName}}) {
                QApplication::setActiveWindow(window->window());
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, code);
                QTest::keyClick(edit, Qt::Key_Tab);
                QTest::qWait(5);
                if (!window->isVisible()) return;
                note(out,
                     where + QStringLiteral(" typed ") + code + QStringLiteral(" into ") +
                         edit->objectName(),
                     regionLeaks(window, m_other, code, name));
            }
            edit->setText(before);
        }
    }

    // Opens both first-stage need forms for the region's first unit.
    void openNeedForms(need::TFrmSignByOrgLimit* entry)
    {
        const qint64 unit =
            a().scalar(QStringLiteral("SELECT MIN(org_id) FROM b_need WHERE region_id = 1302"))
                .toLongLong();
        for (QRadioButton* kind : {entry->nonTeachingPosts(), entry->teachingPosts()}) {
            entry->cmbOrg()->setKeyValue(unit);
            kind->setChecked(true);
            entry->BtnOkClick();
            QTest::qWait(10);
        }
    }

    // Types the other region's person code into the first person cell of a need form's grids and
    // leaves it with Tab.
    void typeIntoPersonCells(QWidget* form, const QString& where, Walk& out)
    {
        for (DataGrid* grid : form->findChildren<DataGrid*>()) {
            DataSet* set = grid->dataSet();
            if (!set || !grid->isVisible() || set->recordCount() == 0 ||
                grid->columnOfField(QStringLiteral("PersonId")) < 0)
                continue;
            const QModelIndex cell =
                grid->model()->index(0, grid->columnOfField(QStringLiteral("PersonId")));
            QApplication::setActiveWindow(form->window());
            grid->setFocus();
            grid->setCurrentIndex(cell);
            static_cast<QAbstractItemView*>(grid)->edit(cell);
            QTest::qWait(5);
            QWidget* editor = QApplication::focusWidget();
            if (!editor || editor == grid) continue;
            out.typedInto << where + u' ' + grid->objectName() + QStringLiteral(" PersonId");
            if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
            QTest::keyClicks(editor, m_other.personCode);
            QTest::keyClick(editor, Qt::Key_Tab);
            QTest::qWait(5);
            note(out,
                 where + QStringLiteral(" typed ") + m_other.personCode +
                     QStringLiteral(" into a person cell"),
                 regionLeaks(form, m_other, m_other.personCode, m_other.personName));
            if (set->isEditing()) grid->guarded([set] { set->cancel(); });
        }
    }

    // Judges a window and what a user types into it.
    void visit(QWidget* window, const QString& where, Walk& out)
    {
        note(out, where, regionLeaks(window, m_other));
        typeCodes(window, where, out);
    }

    Walk walk()
    {
        Walk out;
        m_other = OtherRegion::read(a(), 1301);
        EXPECT_FALSE(m_other.personCode.isEmpty());
        EXPECT_FALSE(m_other.unitCode.isEmpty());
        auto w = regionWindow();
        QApplication::setActiveWindow(w.get());
        QTest::qWait(20);

        CommandWalk commands;
        commands.leftOut = leftOut();
        QElapsedTimer took;
        QString last;
        const auto timed = [&](const QString& command) {
            if (command == last) return;
            if (!last.isEmpty()) out.slowest.append({took.elapsed(), last});
            last = command;
            took.start();
        };
        // modal windows are judged as they show
        commands.onModal = [&](QWidget* m, const QString& command) {
            note(out, command + u' ' + QString::fromLatin1(m->metaObject()->className()),
                 regionLeaks(m, m_other));
            return false;
        };
        commands.afterCommand = [&](shell::Tadmin& main, const QString& command) {
            timed(command);
            for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
                if (auto* entry = qobject_cast<need::TFrmSignByOrgLimit*>(sub->widget()))
                    openNeedForms(entry);
        };
        commands.onWindow = [&](QWidget* window, const QString& command) {
            auto* sub = qobject_cast<QMdiSubWindow*>(window);
            QWidget* form = sub ? sub->widget() : window;
            const QString where = command + u' ' + QLatin1String(form->metaObject()->className());
            out.opened << where;
            visit(window, where, out);
            if (qobject_cast<need::NeedFormBase*>(form)) typeIntoPersonCells(form, where, out);
        };
        commands.run(*w);
        timed(QString());
        out.stuck = commands.stuck;
        out.inTransaction = commands.inTransaction;
        std::sort(out.slowest.begin(), out.slowest.end(), std::greater<>());
        return out;
    }

    OtherRegion m_other;
};
RZ_INSTANTIATE_DB_TEST(RegionWalkTest);

} // namespace

TEST_P(RegionWalkTest, NoWindowShowsOrWritesAnotherRegionsRows)
{
    QElapsedTimer clock;
    clock.start();
    const QHash<QString, QByteArray> before = regionDigest(a(), 1301);
    const Walk walked = walk();
    EXPECT_GT(walked.opened.size(), 40);
    EXPECT_TRUE(walked.leaks.isEmpty()) << walked.leaks.join(u'\n').toStdString();
    EXPECT_TRUE(walked.stuck.isEmpty()) << walked.stuck.join(u'\n').toStdString();
    EXPECT_TRUE(walked.inTransaction.isEmpty()) << walked.inTransaction.join(u'\n').toStdString();
    const QHash<QString, QByteArray> after = regionDigest(a(), 1301);
    QStringList written;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value()) written << it.key();
    EXPECT_TRUE(written.isEmpty()) << written.join(u'\n').toStdString();
    std::printf("walked %lld windows, typed into %lld fields, in %lld ms\n",
                qint64(walked.opened.size()), qint64(walked.typedInto.size()), clock.elapsed());
    for (qsizetype i = 0; i < qMin<qsizetype>(walked.slowest.size(), 15); ++i)
        std::printf("  %6lld ms %s\n", walked.slowest[i].first,
                    qPrintable(walked.slowest[i].second));
}
