#pragma once

#include "core/access.h"
#include "letters/letter_form.h"
#include "letters/select_sign_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "widgets/data_grid.h"
#include "widgets/keyboard_layout.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace rztest
{

// The main window at 1366x768 on the demo database, logged in as the region's letter clerk
// (user 3, whose role holds the letter rights), and the letter form opened from its action.
class LetterMainWindowTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        openWindow();
    }
    // A fresh main window (after the last one closed).
    void openWindow()
    {
        w = std::make_unique<shell::Tadmin>();
        // digits typed stay Latin digits, as the other main window tests have them
        w->setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
        w->a.open(database().settings());
        setDemoSession(w->s, DemoUser::Clerk);
        w->actions()->applySession();
        w->resize(1366, 768);
        w->show();
        // keys reach the shortcuts of the active window only
        QApplication::setActiveWindow(w.get());
    }
    void TearDown() override
    {
        w.reset();
        DemoDbTest::TearDown();
    }

    // The letter form from the main window's action, its filter dialog answered with "انتخاب".
    letters::TFrmSignification* openLetterForm()
    {
        auto* answer = new QTimer;
        QObject::connect(answer, &QTimer::timeout, [answer] {
            auto* filter =
                qobject_cast<letters::TSelectSignFrm*>(QApplication::activeModalWidget());
            if (!filter || !filter->isVisible()) return;
            answer->stop();
            answer->deleteLater();
            for (QPushButton* b : filter->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("انتخاب"))
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
        });
        answer->start(10);
        QAction* act = w->actions()->action(QStringLiteral("ActSignification"));
        EXPECT_TRUE(act->isEnabled());
        act->trigger();
        // the closed filter dialog hands the activation back to the main window
        QApplication::setActiveWindow(w.get());
        for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
            if (auto* f = qobject_cast<letters::TFrmSignification*>(sub->widget())) return f;
        return nullptr;
    }

    // Answers the next message boxes in turn with the buttons of these object names ("Yes",
    // "No", "Cancel"), noting each box's texts; a box beyond the list is answered "Yes".
    void answerInTurn(const QStringList& buttons)
    {
        m_buttons = buttons;
        seen.clear();
        if (!m_timer) {
            m_timer = new QTimer(w.get());
            QObject::connect(m_timer, &QTimer::timeout, [this] {
                QWidget* m = QApplication::activeModalWidget();
                if (!m || !m->isVisible() || m->property("rzAnswered").toBool()) return;
                if (qobject_cast<letters::TSelectSignFrm*>(m)) return;
                m->setProperty("rzAnswered", true);
                QStringList texts;
                for (QLabel* l : m->findChildren<QLabel*>())
                    if (!l->text().isEmpty()) texts << l->text();
                seen << texts.join(u'|');
                const QString name =
                    m_buttons.isEmpty() ? QStringLiteral("Yes") : m_buttons.takeFirst();
                QPushButton* b = m->findChild<QPushButton*>(name);
                if (!b) {
                    const auto all = m->findChildren<QPushButton*>();
                    if (!all.isEmpty()) b = all.first();
                }
                if (b) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
            });
        }
        m_timer->start(10);
    }

    // Clicks a grid's cell as a user does.
    static void clickCell(DataGrid* grid, int row, int column)
    {
        const QModelIndex i = grid->model()->index(row, column);
        grid->scrollTo(i);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    }

    // The cell editor of the letter number of the region's first letter of the year that has
    // none, opened as a user clicks it; the editor is null when there is none.
    struct LetterNoCell {
        QWidget* editor = nullptr;
        QVariant id;
        DataGrid* grid = nullptr;
    };
    LetterNoCell editUnnumberedLetterNo(letters::TFrmSignification* form)
    {
        LetterNoCell out;
        DataSet& h = form->sets().header();
        out.id = a().scalar(QStringLiteral(
            "SELECT MIN(id) FROM b_significations_head WHERE region_id = 1301 AND year_id = 6 AND "
            "(letterno IS NULL OR letterno = '')"));
        if (out.id.isNull() || !h.locate(QStringLiteral("id"), out.id)) return out;
        out.grid = form->headerGrid();
        const int column = out.grid->columnOfField(QStringLiteral("letterno"));
        if (column < 0) return out;
        clickCell(out.grid, h.recNo(), column);
        static_cast<QAbstractItemView*>(out.grid)->edit(out.grid->currentIndex());
        out.editor = out.grid->indexWidget(out.grid->currentIndex());
        return out;
    }

    std::unique_ptr<shell::Tadmin> w;
    QStringList seen;

private:
    QStringList m_buttons;
    // owned by the main window: gone with it
    QPointer<QTimer> m_timer;
};

} // namespace rztest
