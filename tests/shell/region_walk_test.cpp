#include "core/access.h"
#include "letters/select_sign_form.h"
#include "logged_window.h"
#include "need/need_entry_form.h"
#include "need/need_form_base.h"
#include "server/demo/demo_data_letters.h"
#include "shell/main_actions.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "shell/small_forms.h"
#include "support/region_leaks.h"
#include "widgets/data_grid.h"
#include "widgets/lookup_combo.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace rztest;

namespace
{

// Windows the walk does not open, with the reason.
const QHash<QString, QString>& leftOut()
{
    static const QHash<QString, QString> out = {
        // the SQL console asks the maintenance code first
        {QStringLiteral("actSQL1"), QStringLiteral("needs the maintenance code")},
    };
    return out;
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
        QString command;

        // Modal windows are judged inside their own loop, then answered: a year is chosen, the
        // letter filter taken as it stands, a question answered "No" or "Cancel", the rest closed.
        QTimer modal;
        QPointer<QWidget> answered;
        QElapsedTimer answeredAt;
        QObject::connect(&modal, &QTimer::timeout, [&] {
            // a window kept for the whole run (the letter filter) is answered each time it shows
            for (QWidget* top : QApplication::topLevelWidgets())
                if (!top->isVisible() && top->property("rzWalked").toBool())
                    top->setProperty("rzWalked", false);
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible()) return;
            if (m->property("rzWalked").toBool()) {
                // answered and still open after a while: the walk notes it and closes it
                if (m == answered && answeredAt.elapsed() > 5000) {
                    out.stuck << command + u' ' + QLatin1String(m->metaObject()->className());
                    if (auto* d = qobject_cast<QDialog*>(m))
                        d->reject();
                    else
                        m->close();
                }
                return;
            }
            m->setProperty("rzWalked", true);
            if (w->a.transactionDepth() > 0)
                out.inTransaction << command + u' ' + QLatin1String(m->metaObject()->className());
            answered = m;
            answeredAt.start();
            if (auto* fd = qobject_cast<QFileDialog*>(m)) {
                fd->reject();
                return;
            }
            const QString where =
                command + u' ' + QString::fromLatin1(m->metaObject()->className());
            note(out, where, regionLeaks(m, m_other));
            if (auto* chooser = qobject_cast<shell::TSelectFrm*>(m)) {
                for (int i = 0; i < chooser->List->count(); ++i)
                    if (chooser->List->item(i)->data(Qt::UserRole).toInt() == w->s.YearId)
                        chooser->List->setCurrentRow(i);
                chooser->Accepted = chooser->List->currentRow() >= 0;
                QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
                return;
            }
            if (auto* filter = qobject_cast<letters::TSelectSignFrm*>(m)) {
                for (QPushButton* b : filter->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("انتخاب")) {
                        QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                        return;
                    }
            }
            for (const char* name : {"No", "Cancel", "OK"})
                if (auto* b = m->findChild<QPushButton*>(QLatin1String(name))) {
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                    return;
                }
            if (auto* d = qobject_cast<QDialog*>(m))
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            else
                m->close();
        });
        modal.start(15);

        for (const shell::CommandDef& c : shell::mainCommands()) {
            command = QString::fromLatin1(c.name);
            if (!c.form || leftOut().contains(command)) continue;
            QAction* act = w->actions()->action(command);
            if (!act || !act->isVisible() || !act->isEnabled()) continue;
            QList<QWidget*> before = QApplication::topLevelWidgets();
            QElapsedTimer took;
            took.start();
            act->trigger();
            QTest::qWait(30);
            QApplication::setActiveWindow(w.get());
            for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
                if (auto* entry = qobject_cast<need::TFrmSignByOrgLimit*>(sub->widget()))
                    openNeedForms(entry);
            for (QMdiSubWindow* sub : w->mdiArea()->subWindowList()) {
                QWidget* form = sub->widget();
                if (!form) continue;
                const QString where =
                    command + u' ' + QLatin1String(form->metaObject()->className());
                out.opened << where;
                visit(sub, where, out);
                if (qobject_cast<need::NeedFormBase*>(form)) typeIntoPersonCells(form, where, out);
            }
            for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
                sub->close();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top == w.get() || !top->isVisible() || before.contains(top) ||
                    top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip)
                    continue;
                const QString where =
                    command + u' ' + QLatin1String(top->metaObject()->className());
                out.opened << where;
                visit(top, where, out);
                top->close();
            }
            QTest::qWait(10);
            out.slowest.append({took.elapsed(), command});
        }
        modal.stop();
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
