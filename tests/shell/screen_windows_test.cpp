#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_form.h"
#include "exchange/site/check_value_form.h"
#include "exchange/site/site_wait.h"
#include "exchange/site/sync_schema_form.h"
#include "exchange/site/sync_schemas.h"
#include "need/hour_pies.h"
#include "need/need_entry_form.h"
#include "need/need_teaching_form.h"
#include "orgs/table_browser_form.h"
#include "shell/guard_keys_form.h"
#include "shell/ribbon_bar.h"
#include "shell/roles_units_form.h"
#include "shell/side_group_bar.h"
#include "support/file_dialog_answer.h"
#include "support/main_window_fixture.h"
#include "support/shots.h"
#include "support/window_fit.h"
#include "widgets/data_grid.h"
#include "widgets/lookup_combo.h"
#include "widgets/persian_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace rztest;

namespace
{

class ScreenWindowsTest : public FreshMainWindowTest
{
protected:
    std::unique_ptr<shell::Tadmin> shown(DemoUser who = DemoUser::Admin)
    {
        return shownMainWindow(who, [](foundation::Session& s) { s.StatisticId = 1; });
    }
    void shot(QWidget* w, const QString& name)
    {
        w->grab().save(shotsDir() + QStringLiteral("screen_%1.png").arg(name));
    }
};
RZ_INSTANTIATE_DB_TEST(ScreenWindowsTest);

// Grabs each modal window that opens, then lets `answer` close it.
struct ModalShots {
    QTimer timer;
    int n = 0;
    ModalShots(const QString& prefix, std::function<void(QWidget*, int)> answer)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, prefix, answer] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible()) return;
            if (!m->property("rzSeen").toBool()) {
                m->setProperty("rzSeen", true);
                return;
            }
            if (m->property("rzDone").toBool()) return;
            m->setProperty("rzDone", true);
            m->grab().save(
                shotsDir() +
                QStringLiteral("screen_%1_%2_%3.png")
                    .arg(prefix)
                    .arg(n)
                    .arg(QString::fromLatin1(m->metaObject()->className()).section(u':', -1)));
            answer(m, n++);
        });
        timer.start(20);
    }
};

// The columns of `image` inside `inner` that hold ink: pixels that differ from the colour of
// their row at the left edge of `inner`. {-1, -1} when none.
QPair<int, int> inkColumns(const QImage& image, const QRect& inner)
{
    int first = -1, last = -1;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        const QColor ground = image.pixelColor(inner.left(), y);
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) <
                90)
                continue;
            first = first < 0 ? x : qMin(first, x);
            last = qMax(last, x);
        }
    }
    return {first, last};
}

// The columns where two pictures of one size differ; {-1, -1} when none.
QPair<int, int> differingColumns(const QImage& a, const QImage& b)
{
    int first = -1, last = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                first = first < 0 ? x : qMin(first, x);
                last = qMax(last, x);
            }
    return {first, last};
}

// How far the picture and caption of a button stand from its middle: the free room at their
// left less the free room at their right. Each is found as what changes when it is taken away.
int offCentre(QPushButton* button)
{
    const QString text = button->text();
    const QIcon icon = button->icon();
    const QImage full = button->grab().toImage();
    button->setText(QString());
    const QImage noText = button->grab().toImage();
    button->setIcon(QIcon());
    const QImage bare = button->grab().toImage();
    button->setIcon(icon);
    button->setText(text);
    const auto caption = differingColumns(full, noText);
    const auto picture = differingColumns(noText, bare);
    if (caption.first < 0) return 1000;
    const int left = picture.first < 0 ? caption.first : qMin(caption.first, picture.first);
    const int right = qMax(caption.second, picture.second);
    return left - (full.width() - 1 - right);
}

// The width of the ink of a label's text: as the label shows it, or (`whole`) as a label of the
// same text shows it with room to spare on both sides.
int inkWidth(QLabel* label, bool whole)
{
    // the whole text: each line without the blanks that end it, which show nothing
    QStringList lines = label->text().split(u'\n');
    for (QString& line : lines)
        while (line.endsWith(u' '))
            line.chop(1);
    QLabel room(lines.join(u'\n'));
    QLabel* shown = label;
    if (whole) {
        room.setFont(label->font());
        room.setLayoutDirection(label->layoutDirection());
        room.setAlignment(label->alignment());
        room.setContentsMargins(30, 0, 30, 0);
        room.resize(room.sizeHint());
        shown = &room;
    }
    const QImage image = shown->grab().toImage();
    const auto [first, last] = inkColumns(image, QRect(QPoint(0, 0), shown->size()));
    return first < 0 ? 0 : last - first + 1;
}

// The part of `widget` the user sees in `seen` without scrolling, each widget around it
// (a scrolled area's viewport too) cutting off what lies past its edges.
QSize seenSize(QWidget* widget, QWidget* seen)
{
    const QWidget* top = seen->window();
    QRect r(widget->mapTo(top, QPoint(0, 0)), widget->size());
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
        if (p == top) break;
    }
    r &= QRect(seen->mapTo(top, QPoint(0, 0)), seen->size());
    return r.size();
}

} // namespace

// The question the table browser asks before a comma-separated import shows the captions of
// its buttons in their middle, beside their pictures, as every Persian question box does.
TEST_P(ScreenWindowsTest, QuestionBoxButtonsShowTheirCaptionsInTheMiddle)
{
    auto w = shown();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("rows.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("9,ناحيه نه\n");
    file.close();
    auto* tables = openedBy<orgs::TFrmtables>(*w, QStringLiteral("ActTables"));
    ASSERT_NE(tables, nullptr);
    QStringList questions;
    QList<int> offsets;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || !m->isVisible() || m->property("rzDone").toBool()) return;
        m->setProperty("rzDone", true);
        if (auto* browser = qobject_cast<orgs::TshowTables*>(m)) {
            if (!browser->property("rzImported").toBool()) {
                browser->setProperty("rzImported", true);
                browser->setProperty("rzDone", false);
                QMetaObject::invokeMethod(browser->btnImport, "click", Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(browser, "reject", Qt::QueuedConnection);
            }
            return;
        }
        if (auto* fd = qobject_cast<QFileDialog*>(m)) {
            answerFileDialog(fd, file.fileName());
            return;
        }
        auto* no = m->findChild<QPushButton*>(QStringLiteral("No"));
        if (no) {
            for (QLabel* l : m->findChildren<QLabel*>())
                if (!l->text().isEmpty()) questions << l->text();
            m->grab().save(shotsDir() +
                           QStringLiteral("screen_question_%1.png").arg(questions.size()));
            for (QPushButton* b : m->findChildren<QPushButton*>()) {
                offsets << offCentre(b);
            }
            QMetaObject::invokeMethod(no, "click", Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
        // the browser is closed once the import's report is read
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* browser = qobject_cast<orgs::TshowTables*>(top))
                browser->setProperty("rzDone", false);
    });
    poll.start(20);
    tables->openCurrent();
    poll.stop();
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_TRUE(questions.first().contains(QStringLiteral("داده هاي قبلي حذف شود")));
    ASSERT_GE(offsets.size(), 2);
    for (int off : offsets)
        EXPECT_LE(std::abs(off), 4) << "a caption stands " << off << " px off the middle";
}

// The end of a personnel import tells what was done and what was left out, in a box whose lines
// show whole: the first line, which ends in a blank, keeps its first letter.
TEST_P(ScreenWindowsTest, PersonnelImportEndMessageShowsItsLinesWhole)
{
    auto w = shown();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("personnel.dat"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // every person of the database, so that no one is to be removed
        f.write(exchange::personnelDatOf(w->a));
        // and a record without a personnel code or region
        f.write(QByteArray(exchange::kDemoPersonnelRecordLength, ' '));
    }
    QStringList said;
    QList<QPair<int, int>> widths; // shown, whole
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || !m->isVisible() || m->property("rzDone").toBool()) return;
        if (auto* form = qobject_cast<exchange::TImportFrm*>(m)) {
            if (form->btnCancel->text() == QStringLiteral("خروج")) {
                m->setProperty("rzDone", true);
                QMetaObject::invokeMethod(form, "reject", Qt::QueuedConnection);
                return;
            }
            if (form->property("rzStarted").toBool()) return;
            form->setProperty("rzStarted", true);
            while (form->pages->currentIndex() < 2 && form->btnNext->isEnabled())
                QTest::mouseClick(form->btnNext, Qt::LeftButton);
            form->chooseFile = [&](const QString&) { return path; };
            QTest::mouseClick(form->btnChooseFile, Qt::LeftButton);
            // every person of the file: some of them are of another region
            if (form->rbAll->isVisible()) QTest::mouseClick(form->rbAll, Qt::LeftButton);
            QMetaObject::invokeMethod(form->btnImport, "click", Qt::QueuedConnection);
            return;
        }
        m->setProperty("rzDone", true);
        for (QLabel* l : m->findChildren<QLabel*>()) {
            if (l->text().isEmpty()) continue;
            said << l->text();
            widths << qMakePair(inkWidth(l, false), inkWidth(l, true));
        }
        m->grab().save(shotsDir() + QStringLiteral("screen_import_end.png"));
        QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
    });
    poll.start(20);
    w->actions()->action(QStringLiteral("ActImport"))->trigger();
    poll.stop();
    const QString text = said.join(u'|');
    ASSERT_TRUE(text.startsWith(QStringLiteral("ورود داده تمام شد"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u'\n')) << text.toStdString();
    for (const auto& [shownWidth, wholeWidth] : widths)
        EXPECT_GE(shownWidth, wholeWidth - 1) << text.toStdString();
}

// A region's import ends with the records of other regions on a shorter second line: the
// first line, which ends in a blank and is the longest, shows whole.
TEST_P(ScreenWindowsTest, ImportEndMessageOfARegionShowsItsFirstLineWhole)
{
    auto w = shown();
    QList<QPair<int, int>> widths; // shown, whole
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || !m->isVisible() || m->property("rzDone").toBool()) return;
        m->setProperty("rzDone", true);
        for (QLabel* l : m->findChildren<QLabel*>())
            if (!l->text().isEmpty()) widths << qMakePair(inkWidth(l, false), inkWidth(l, true));
        QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
    });
    poll.start(20);
    ShowPersianMessage(QStringLiteral("ورود داده تمام شد . تعداد رکورد اعمال شده : 3 از 5 رکورد "
                                      "\n2 رکورد از منطقه ديگر بود و ثبت نشد ."));
    poll.stop();
    ASSERT_EQ(widths.size(), 1);
    EXPECT_GE(widths[0].first, widths[0].second - 1);
}

// The chart page of the teaching need form shows its pies with their titles and figures, and
// the legend of their colours, whole in the area beside the side bar.
TEST_P(ScreenWindowsTest, TeachingNeedChartShowsItsPieLabelsWhole)
{
    auto w = shown();
    auto* entry = openedBy<need::TFrmSignByOrgLimit>(*w, QStringLiteral("ActRecSignByOrg"));
    ASSERT_NE(entry, nullptr);
    const qint64 unit =
        w->a.scalar(QStringLiteral("SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND "
                                   "post_id IS NOT NULL"))
            .toLongLong();
    entry->cmbOrg()->setKeyValue(unit);
    QTest::mouseClick(entry->teachingPosts(), Qt::LeftButton);
    entry->BtnOkClick();
    QTest::qWait(30);
    auto* form = opened<need::TFrmRecSignOrgNonMin>(*w);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->pies().size(), 5);
    QTabBar* tabs = nullptr;
    for (QTabBar* bar : form->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == QStringLiteral("چارت")) {
                tabs = bar;
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            }
    ASSERT_NE(tabs, nullptr);
    QTest::qWait(30);
    auto* sub = w->mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    QWidget* seen = seenIn(sub);
    shot(w.get(), QStringLiteral("teaching_chart"));
    auto* legend = form->findChild<need::HourPieLegend*>();
    ASSERT_NE(legend, nullptr);
    for (QLabel* l : legend->findChildren<QLabel*>()) {
        if (l->text().isEmpty()) continue;
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        EXPECT_EQ(seenSize(l, seen), l->size()) << l->text().toStdString();
    }
    for (need::HourPie* pie : form->pies()) {
        EXPECT_EQ(seenSize(pie, seen), pie->size()) << pie->title().toStdString();
        QFont bold = pie->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // the title takes at most its two lines, no word wider than the pie
        const QRect title =
            metrics.boundingRect(QRect(0, 0, pie->width(), 1000), Qt::TextWordWrap, pie->title());
        EXPECT_LE(title.height(), 2 * (metrics.height() + 2)) << pie->title().toStdString();
        for (const QString& word : pie->title().split(u' '))
            EXPECT_LE(metrics.horizontalAdvance(word), pie->width()) << pie->title().toStdString();
        EXPECT_LE(QFontMetrics(pie->font()).horizontalAdvance(pie->label()), pie->width());
    }
}

// The roles editor shows every access unit's title whole in its tree as it opens, without
// scrolling sideways to its end.
TEST_P(ScreenWindowsTest, RolesTreeShowsLongTitlesWhole)
{
    auto w = shown();
    auto* form = openedBy<shell::TFrmRolesUnits>(*w, QStringLiteral("ActRolesUnits"));
    ASSERT_NE(form, nullptr);
    auto* sub = w->mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    shot(w.get(), QStringLiteral("roles"));
    QTreeWidget* tree = form->tree;
    const QAbstractItemView* view = tree;
    EXPECT_GE(tree->columnWidth(0), view->sizeHintForColumn(0));
    EXPECT_LE(tree->columnWidth(0), tree->viewport()->width())
        << "grid " << form->gridRoles->width() << " tree " << tree->width() << " area "
        << seenIn(sub)->width();
    EXPECT_EQ(seenSize(tree, seenIn(sub)), tree->size());
    // the roles beside it keep their columns whole
    QHeaderView* across = form->gridRoles->horizontalHeader();
    EXPECT_LE(across->length(), form->gridRoles->viewport()->width());
    const QStringList problems = windowFitProblems(sub, QSize(1366, 768));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// The update schema editor's fixed lists whose choices do not show whole: a choice wider than
// its box, or a box not wholly inside the settings panel across.
static QStringList cutSchemaSettings(orgs::TFrmSyncSchema* form)
{
    QStringList cut;
    auto* settings = form->findChild<QScrollArea*>(QStringLiteral("scrDetail"));
    if (!settings) return {QStringLiteral("no settings panel")};
    for (QComboBox* box :
         {form->cmbRunType, form->cmbTarget, form->cmbImportType, form->cmbPeriodType}) {
        if (!box->isVisible()) {
            cut << box->objectName() + QStringLiteral(" hidden");
            continue;
        }
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, box);
        for (int i = 0; i < box->count(); ++i)
            if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > field.width())
                cut << box->itemText(i) + QStringLiteral(" in %1").arg(field.width());
        const QRect across(box->mapTo(settings->viewport(), QPoint(0, 0)), box->size());
        if (across.left() < 0 || across.right() >= settings->viewport()->width())
            cut << box->objectName() + QStringLiteral(" at %1..%2 in a panel %3 wide")
                                           .arg(across.left())
                                           .arg(across.right())
                                           .arg(settings->viewport()->width());
    }
    return cut;
}

// The region's update schema editor shows each choice of its settings whole in its box, with
// the settings, their buttons and the condition inside the area beside the side bar.
TEST_P(ScreenWindowsTest, UpdateSchemaSettingsShowTheirChoicesWhole)
{
    auto w = shown();
    auto* form = openedBy<orgs::TFrmSyncSchema>(*w, QStringLiteral("ActSyncSchemaRegion"));
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->btnNew, Qt::LeftButton);
    // a timed schema shows its period too
    QComboBox* runType = form->cmbRunType;
    runType->setFocus();
    for (int i = 0; i < 3 && runType->currentData().toInt() != 2; ++i)
        QTest::keyClick(runType, runType->currentData().toInt() < 2 ? Qt::Key_Down : Qt::Key_Up);
    QTest::qWait(30);
    auto* sub = w->mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    shot(w.get(), QStringLiteral("update_schema"));
    const QStringList cut = cutSchemaSettings(form);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    const QStringList problems = windowFitProblems(sub, QSize(1366, 768));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    for (QLabel* l : form->findChildren<QLabel*>()) {
        if (l->isVisible() && !l->text().isEmpty() && !l->wordWrap()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        }
    }
}

// An update schema already saved, with its columns chosen, shows its settings' lists whole from
// the window's opening, and they stay whole after "جديد" and back on the saved schema.
TEST_P(ScreenWindowsTest, SavedUpdateSchemaShowsItsSettingsWhole)
{
    auto w = shown();
    exchange::SyncSchema saved;
    saved.schemaType = 3;
    saved.name = QStringLiteral("واحدها");
    saved.tableId = w->a.scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = ?"),
                                {QStringLiteral("b_orgs")})
                        .toInt();
    ASSERT_GT(saved.tableId, 0);
    saved.targetType = 2;
    saved.runType = 2;
    saved.periodType = 2;
    saved.periodCount = 3;
    saved.importType = 2;
    // its columns chosen one by one
    saved.starFields = false;
    ASSERT_TRUE(exchange::prepareSyncSchema(saved, 3, 1).isEmpty());
    exchange::saveSyncSchema(w->a, saved);
    for (const QVariantList& field :
         w->a.query(QStringLiteral("SELECT id FROM al_fields WHERE table_id = ? ORDER BY id"),
                    {saved.tableId})
             .values)
        exchange::addSyncSchemaField(w->a, saved.id, field[0].toInt());
    auto* form = openedBy<orgs::TFrmSyncSchema>(*w, QStringLiteral("ActSyncSchemaRegion"));
    ASSERT_NE(form, nullptr);
    QTest::qWait(30);
    shot(w.get(), QStringLiteral("update_schema_saved"));
    ASSERT_EQ(form->current().id, saved.id);
    QStringList cut = cutSchemaSettings(form);
    EXPECT_TRUE(cut.isEmpty()) << "opened: " << cut.join(u'\n').toStdString();

    QTest::mouseClick(form->btnNew, Qt::LeftButton);
    QTest::qWait(30);
    QTableWidget* grid = form->grdSchemas;
    const QRect row = grid->visualItemRect(grid->item(0, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row.center());
    QTest::qWait(30);
    ASSERT_EQ(form->current().id, saved.id);
    cut = cutSchemaSettings(form);
    EXPECT_TRUE(cut.isEmpty()) << "back on it: " << cut.join(u'\n').toStdString();
    // the list's columns stand whole in it, their titles as they are drawn (bold where the
    // style marks a selected column) within the header
    QHeaderView* header = grid->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QString title = grid->horizontalHeaderItem(c)->text().trimmed();
        SCOPED_TRACE(title.toStdString());
        QFont font = header->font();
        if (header->highlightSections() &&
            grid->selectionModel()->columnIntersectsSelection(c, QModelIndex()))
            font.setBold(true);
        const int room = header->sectionSize(c) - 2 * margin;
        const QRect drawn = QFontMetrics(font).boundingRect(
            QRect(0, 0, room, 1000), Qt::AlignCenter | Qt::TextWordWrap, title);
        EXPECT_LE(drawn.width(), room);
        EXPECT_LE(drawn.height(), header->height());
        EXPECT_GE(header->sectionViewportPosition(c), 0);
        EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                  header->viewport()->width());
    }
    const QStringList problems =
        windowFitProblems(w->mdiArea()->activeSubWindow(), QSize(1366, 768));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// The window that asks for the two new keys and the window of a slow site call show their texts
// and buttons whole over the main window.
TEST_P(ScreenWindowsTest, KeysAndSiteWaitWindowsShowWhole)
{
    auto w = shown();
    const auto expectWhole = [](QWidget* window) {
        for (QLabel* l : window->findChildren<QLabel*>()) {
            if (l->isVisible() && !l->text().isEmpty() && !l->wordWrap()) {
                EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
            }
        }
        for (QPushButton* b : window->findChildren<QPushButton*>())
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        const QStringList problems = windowFitProblems(window, QSize(1366, 768));
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    };
    {
        shell::TFrmGuardKeys keys(w->a, w->s, w.get());
        keys.show();
        QTest::qWait(30);
        shot(&keys, QStringLiteral("guard_keys"));
        expectWhole(&keys);
    }
    QApplication::setActiveWindow(w.get());
    exchange::SiteWait wait(nullptr);
    QWidget* box = nullptr;
    for (int i = 0; i < 150 && !box; ++i) {
        QTest::qWait(20);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String(exchange::SiteWait::windowName()) &&
                top->isVisible())
                box = top;
    }
    ASSERT_NE(box, nullptr);
    shot(box, QStringLiteral("site_wait"));
    expectWhole(box);
}

// The file dialogs of the comma-separated import and of the send window's workbook save show
// each of their buttons whole with its caption, inside the dialog (on a desktop whose dialog
// buttons have pictures too).
TEST_P(ScreenWindowsTest, ImportAndWorkbookFileDialogsShowTheirButtonsWhole)
{
    auto w = shown();
    QStringList cut;
    int dialogs = 0;
    const auto measure = [&](QFileDialog* fd, const QString& name) {
        ++dialogs;
        fd->grab().save(shotsDir() + QStringLiteral("screen_file_%1.png").arg(name));
        for (QPushButton* b : fd->findChildren<QPushButton*>()) {
            if (!b->isVisible()) continue;
            const int caption = b->fontMetrics().horizontalAdvance(b->text().remove(u'&'));
            const int picture = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            if (b->width() < b->sizeHint().width() || caption + picture + 8 > b->width() ||
                seenSize(b, fd) != b->size())
                cut << name + u':' + b->text() +
                           QStringLiteral(" %1 of %2").arg(b->width()).arg(caption + picture);
            // where the platform gives them pictures, the caption stands beside its picture in
            // the middle, not against the left edge where the frame cuts it
            if (!b->icon().isNull() && std::abs(offCentre(b)) > 4)
                cut << name + u':' + b->text() +
                           QStringLiteral(" stands %1 px off the middle").arg(offCentre(b));
        }
    };
    QTemporaryDir dir;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || !m->isVisible() || m->property("rzDone").toBool()) return;
        m->setProperty("rzDone", true);
        if (auto* browser = qobject_cast<orgs::TshowTables*>(m)) {
            QMetaObject::invokeMethod(browser->btnImport, "click", Qt::QueuedConnection);
            // the browser closes once its import is left
            QTimer::singleShot(300, browser, [browser] { browser->reject(); });
            return;
        }
        if (auto* fd = qobject_cast<QFileDialog*>(m))
            measure(fd, fd->acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("save")
                                                                    : QStringLiteral("open"));
        QMetaObject::invokeMethod(m, "reject", Qt::QueuedConnection);
    });
    poll.start(20);
    auto* tables = openedBy<orgs::TFrmtables>(*w, QStringLiteral("ActTables"));
    ASSERT_NE(tables, nullptr);
    tables->openCurrent();
    for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
        sub->close();
    auto* send = openedBy<exchange::TFrmCheckValue>(*w, QStringLiteral("act_SendDataToSite"));
    ASSERT_NE(send, nullptr);
    ASSERT_GT(send->grdParam->rowCount(), 0);
    send->grdParam->setCurrentCell(0, 0);
    QTest::mouseClick(send->BtnExcel, Qt::LeftButton);
    poll.stop();
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
}
