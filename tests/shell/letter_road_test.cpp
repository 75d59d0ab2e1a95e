#include "db/values.h"
#include "letter_main_window.h"
#include "letters/check_signs_form.h"
#include "letters/check_signs_limit_form.h"
#include "letters/modal_replies.h"
#include "support/modal_answers.h"
#include "support/pdf_text.h"
#include "support/print_preview_pdf.h"
#include "support/search_pick.h"
#include "support/wait_for.h"
#include "support/window_fit.h"
#include "widgets/calendar_form.h"
#include "widgets/data_navigator.h"
#include "widgets/search_dialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

using namespace rztest;

namespace
{

// The batch check opened from its command over one person's letters, its filter answered as a
// user does; the form (null when none opened) and its child window.
letters::TfrmCheckSigns* openBatchCheckFor(shell::Tadmin& w, qint64 person,
                                           QMdiSubWindow** shown = nullptr)
{
    rztest::onModal<letters::TFrmCheckSignsLimit>([person](letters::TFrmCheckSignsLimit* d) {
        QLineEdit* code = d->codeEdit(letters::TFrmCheckSignsLimit::Person);
        QTest::mouseClick(code, Qt::LeftButton);
        QTest::keyClicks(code, QString::number(person));
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("تاييد")) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        d->reject();
    });
    w.actions()->action(QStringLiteral("ActCheckSigns"))->trigger();
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
        if (auto* c = qobject_cast<letters::TfrmCheckSigns*>(sub->widget())) {
            if (shown) *shown = sub;
            return c;
        }
    return nullptr;
}

// Runs the batch check by its button and waits until it has ended, its last message answered.
bool runBatchCheckToItsEnd(letters::TfrmCheckSigns* check)
{
    check->setSliceMs(0);
    QTest::mouseClick(check->runButton(), Qt::LeftButton);
    return waitFor(
        [check] {
            return check->run().state() == letters::CheckSignsRun::State::Completed &&
                   check->cancelButton()->text() == QStringLiteral("خروج") &&
                   !QApplication::activeModalWidget();
        },
        60000);
}

// The row columns picked from a list (shown name, key field).
const std::pair<const char*, const char*> kRowPickers[] = {
    {"org_name", "org_id"},
    {"post_name", "post_id"},
    {"train_fields_name", "train_field_id"},
    {"train_hour_type_name", "train_type_id"},
    {"employee_states_name", "status_in_hokm"},
    {"tovra_state_name", "status_in_tovra"}};

using rztest::pdfText;
using rztest::waitFor;

// Runs `act` on the next visible modal dialog of type T, from inside its own event loop; gives
// up after about a minute.
template <class T> void onModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (++*ticks > 6000) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (!d || !d->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(d);
    });
    timer->start(10);
}

// A cell's lookup picked as a user does: a double click, then the row of the key.
void pickCell(DataGrid* grid, int row, const QString& nameField, const QString& keyField,
              const QVariant& key)
{
    onModal<TFarsiSearchDLG>(
        [keyField, key](TFarsiSearchDLG* d) { pickSearchRow(d, keyField, key); });
    const QModelIndex i = grid->model()->index(row, grid->columnOfField(nameField));
    grid->scrollTo(i);
    // a widget's double click in QTest is the second click only
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
}

// A number typed into a grid cell: a click, F2, the digits, Enter.
void typeInCell(DataGrid* grid, int row, const QString& field, const QString& text)
{
    const QModelIndex i = grid->model()->index(row, grid->columnOfField(field));
    grid->scrollTo(i);
    QApplication::setActiveWindow(grid->window());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    if (!editor) {
        ADD_FAILURE() << "F2 opened no editor on " << field.toStdString();
        static_cast<QAbstractItemView*>(grid)->edit(grid->currentIndex());
        editor = grid->indexWidget(grid->currentIndex());
    }
    if (!editor) return;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

void ctrlKey(QWidget* w, Qt::Key key)
{
    QApplication::setActiveWindow(w->window());
    w->setFocus();
    QTest::keyClick(w, key, Qt::ControlModifier);
}

// Texts a user reads in a window that are not Persian (Latin letters) or are cut.
QStringList badTexts(QWidget* root)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList bad;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        const QString t = l->text();
        if (!l->isVisible() || t.isEmpty() || l->textFormat() == Qt::RichText) continue;
        if (t.contains(latin)) bad << t;
        if (!l->wordWrap() && l->width() < l->fontMetrics().horizontalAdvance(t))
            bad << QStringLiteral("cut: ") + t;
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        const QString t = b->text().remove(u'&');
        if (!b->isVisible() || t.isEmpty()) continue;
        if (t.contains(latin)) bad << t;
        if (b->width() < b->fontMetrics().horizontalAdvance(t)) bad << QStringLiteral("cut: ") + t;
    }
    for (QTabBar* bar : root->findChildren<QTabBar*>())
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i)
            if (bar->tabText(i).contains(latin)) bad << bar->tabText(i);
    return bad;
}

using LetterRoadTest = LetterMainWindowTest;

// The clerk's road through the main window at 1366x768: a letter for a person past twenty
// years of service is issued, checked and numbered by the batch check, printed to a PDF file,
// changed and given a new number in the letter form; after the program is left and the
// database opened again, the letter and its number are there.
TEST_P(LetterRoadTest, IssueCheckNumberPrintChangeRenumberAndExit)
{
    const qint64 person = 1001;
    // the person's letters of the year go: the clerk issues a new one
    a().exec(QStringLiteral("DELETE FROM b_significations_detail WHERE hid IN (SELECT id FROM "
                            "b_significations_head WHERE personnel_id = ? AND year_id = 6)"),
             {person});
    a().exec(
        QStringLiteral("DELETE FROM b_significations_head WHERE personnel_id = ? AND year_id = 6"),
        {person});
    // a row as another letter of the region has it, for a couple of hours
    const db::Rows like = a().query(QStringLiteral(
        "SELECT d.org_id, d.post_id, d.train_field_id, d.train_type_id, d.status_in_hokm, "
        "d.status_in_tovra FROM b_significations_detail d JOIN b_significations_head h ON h.id = "
        "d.hid WHERE h.region_id = 1301 AND h.year_id = 6 AND d.isconfirmed = 1 ORDER BY d.id"));
    int model = -1;
    for (int i = 0; i < like.size() && model < 0; ++i) {
        bool whole = true;
        for (int c = 0; c < like.columns.size(); ++c)
            whole = whole && !like.value(i, c).toString().isEmpty();
        if (whole) model = i;
    }
    ASSERT_GE(model, 0);

    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    DataSet& r = form->sets().rows();
    DataGrid* hg = form->headerGrid();
    DataGrid* rg = form->rowsGrid();

    // issue: a new header, the person picked by name, a row of picked values and typed hours
    QTest::mouseClick(form->headerNavigator()->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(h.state(), DataSetState::Insert);
    pickCell(hg, h.recNo(), QStringLiteral("personnel_lastname"), QStringLiteral("f_cod"), person);
    ASSERT_EQ(h.value(QStringLiteral("personnel_id")).toLongLong(), person);
    QTest::mouseClick(form->rowsNavigator()->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(r.state(), DataSetState::Insert);
    for (const auto& [name, key] : kRowPickers) {
        pickCell(rg, r.recNo(), QLatin1String(name), QStringLiteral("id"),
                 like[model][QLatin1String(key)]);
        EXPECT_EQ(r.value(QLatin1String(key)).toLongLong(),
                  like[model][QLatin1String(key)].toLongLong())
            << key;
    }
    typeInCell(rg, r.recNo(), QStringLiteral("hours"), QStringLiteral("2"));
    {
        ModalReplies replies(a());
        ctrlKey(rg, Qt::Key_S);
        EXPECT_TRUE(replies.texts().isEmpty()) << replies.texts().join(u'\n').toStdString();
    }
    ASSERT_EQ(h.state(), DataSetState::Browse);
    ASSERT_EQ(r.state(), DataSetState::Browse);
    const qint64 hid = h.value(QStringLiteral("id")).toLongLong();
    ASSERT_GT(hid, 0);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT hours FROM b_significations_detail WHERE hid = ?"), {hid})
            .toInt(),
        2);

    // the person panel and the twenty years' marker
    clickCell(hg, h.recNo(), hg->columnOfField(QStringLiteral("personnel_lastname")));
    for (const char* field : {"job_state_name", "degree_name", "job_years_count",
                              "twentyyears_date", "isargari_name", "janbazi"}) {
        QLabel* value = form->panelLabel(QLatin1String(field));
        ASSERT_NE(value, nullptr) << field;
        EXPECT_TRUE(value->isVisible() && !value->text().isEmpty()) << field;
    }
    EXPECT_TRUE(form->twentyYearsMarker()->isVisible());
    EXPECT_TRUE(badTexts(form).isEmpty()) << badTexts(form).join(u'\n').toStdString();

    // check and number: the batch check over the person's letters from the main window
    letters::TfrmCheckSigns* check = openBatchCheckFor(*w, person);
    ASSERT_NE(check, nullptr);
    {
        ModalReplies replies(a());
        ASSERT_TRUE(runBatchCheckToItsEnd(check));
        EXPECT_TRUE(badTexts(check).isEmpty()) << badTexts(check).join(u'\n').toStdString();
        QTest::mouseClick(check->cancelButton(), Qt::LeftButton);
        QTest::qWait(50);
    }
    const QString number =
        a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"), {hid})
            .toString();
    ASSERT_FALSE(number.trimmed().isEmpty()) << "numbered by the check";
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = "
                                        "?"),
                         {hid})
                  .toInt(),
              1);
    // back in the letter form, the number is shown
    QApplication::setActiveWindow(w.get());
    QTest::qWait(50);
    ASSERT_TRUE(h.locate(QStringLiteral("id"), hid));
    EXPECT_EQ(h.text(QStringLiteral("letterno")).trimmed(), number.trimmed());

    // print: the preview, printed to a PDF file
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("letter.pdf"));
    printNextPreviewTo(pdf);
    ctrlKey(hg, Qt::Key_P);
    ASSERT_TRUE(QFile::exists(pdf));
    const QString printed = pdfText(pdf);
    EXPECT_TRUE(printed.contains(QStringLiteral("احمدي"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QString(number).remove(u' ').section(u'/', -1)))
        << printed.toStdString();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT status_id FROM b_significations_head WHERE id = ?"),
                         {hid})
                  .toInt(),
              1);

    // change: the row's hours, saved after the archive question
    rg->setFocus();
    typeInCell(rg, 0, QStringLiteral("hours"), QStringLiteral("3"));
    {
        ModalReplies replies(a());
        ctrlKey(rg, Qt::Key_S);
        EXPECT_EQ(replies.count(QStringLiteral("آيا مايل به بايگاني ابلاغ هستيد")), 1)
            << replies.texts().join(u'\n').toStdString();
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
    }
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT hours FROM b_significations_detail WHERE hid = ?"), {hid})
            .toInt(),
        3);

    // renumber: Ctrl+L, the day picked in the calendar, saved
    onModal<Tcalendarfrm>([](Tcalendarfrm* c) {
        // today's day, selected as the calendar opens, taken with Enter
        QWidget* days = c->findChild<QWidget*>(QStringLiteral("cal"));
        days->setFocus();
        QTest::keyClick(days, Qt::Key_Return);
    });
    ctrlKey(hg, Qt::Key_L);
    const QString renumber = h.text(QStringLiteral("letterno"));
    EXPECT_FALSE(renumber.trimmed().isEmpty());
    EXPECT_NE(renumber.trimmed(), number.trimmed());
    {
        ModalReplies replies(a());
        ctrlKey(hg, Qt::Key_S);
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
    }
    EXPECT_EQ(h.state(), DataSetState::Browse);

    // leave the program, open the database again: the letter with its new number and hours
    answerInTurn({QStringLiteral("Yes")});
    EXPECT_TRUE(w->close());
    w.reset();
    db::Connection again;
    again.open(database().settings());
    const db::Rows stored =
        again.query(QStringLiteral("SELECT h.letterno, d.hours FROM b_significations_head h JOIN "
                                   "b_significations_detail d ON d.hid = h.id WHERE h.id = ?"),
                    {hid});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].text(QStringLiteral("letterno")).trimmed(), renumber.trimmed());
    EXPECT_EQ(stored[0][QStringLiteral("hours")].toInt(), 3);
    EXPECT_EQ(again
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head_archive "
                                         "WHERE letterno = ?"),
                          {number})
                  .toInt(),
              1);
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterRoadTest);

namespace
{
using LetterPickButtonTest = LetterMainWindowTest;

// The ellipsis button a grid shows in its current cell, or null when it shows none there.
QToolButton* cellButton(DataGrid* grid)
{
    auto* b = grid->viewport()->findChild<QToolButton*>(QStringLiteral("dateButton"));
    if (!b || !b->isVisible()) return nullptr;
    const QRect cell = grid->visualRect(grid->currentIndex());
    return cell.contains(b->geometry().center()) ? b : nullptr;
}
} // namespace

// The person, unit, post, field and status columns of the letter form show the pick button in
// their cell, as the date columns do; it opens the same picker as a double click.
TEST_P(LetterPickButtonTest, ThePickerColumnsCarryAnEllipsisButton)
{
    const db::Rows like = a().query(QStringLiteral(
        "SELECT d.org_id, d.post_id, d.train_field_id, d.train_type_id, d.status_in_hokm, "
        "d.status_in_tovra FROM b_significations_detail d JOIN b_significations_head h ON h.id = "
        "d.hid WHERE h.region_id = 1301 AND h.year_id = 6 AND d.org_id IS NOT NULL AND d.post_id "
        "IS NOT NULL AND d.train_field_id IS NOT NULL AND d.train_type_id IS NOT NULL AND "
        "d.status_in_hokm IS NOT NULL AND d.status_in_tovra IS NOT NULL ORDER BY d.id"));
    ASSERT_FALSE(like.isEmpty());
    const qint64 person =
        a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301"))
            .toLongLong();
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    DataSet& h = form->sets().header();
    DataSet& r = form->sets().rows();
    DataGrid* hg = form->headerGrid();
    DataGrid* rg = form->rowsGrid();

    QTest::mouseClick(form->headerNavigator()->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(h.state(), DataSetState::Insert);
    clickCell(hg, h.recNo(), hg->columnOfField(QStringLiteral("personnel_lastname")));
    QToolButton* button = cellButton(hg);
    ASSERT_NE(button, nullptr);
    rztest::onModal<TFarsiSearchDLG>(
        [person](TFarsiSearchDLG* d) { pickSearchRow(d, QStringLiteral("f_cod"), person); });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(h.value(QStringLiteral("personnel_id")).toLongLong(), person);

    QTest::mouseClick(form->rowsNavigator()->button(DataNavigator::Insert), Qt::LeftButton);
    ASSERT_EQ(r.state(), DataSetState::Insert);
    for (const auto& [name, key] : kRowPickers) {
        SCOPED_TRACE(name);
        clickCell(rg, r.recNo(), rg->columnOfField(QLatin1String(name)));
        button = cellButton(rg);
        ASSERT_NE(button, nullptr);
        const QVariant wanted = like[0][QLatin1String(key)];
        rztest::onModal<TFarsiSearchDLG>(
            [wanted](TFarsiSearchDLG* d) { pickSearchRow(d, QStringLiteral("id"), wanted); });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(r.value(QLatin1String(key)).toLongLong(), wanted.toLongLong());
    }
    // a column without a picker shows no button
    clickCell(rg, r.recNo(), rg->columnOfField(QStringLiteral("hours")));
    EXPECT_EQ(cellButton(rg), nullptr);
    r.cancel();
    h.cancel();
}

RZ_INSTANTIATE_DB_TEST(LetterPickButtonTest);

namespace
{
using BatchCheckRoadTest = LetterMainWindowTest;
} // namespace

// The batch check from its command over a person's letters: once "کنترل ابلاغها تمام شد" shows,
// the bar reads the whole run done, and it stays so after the message is answered.
TEST_P(BatchCheckRoadTest, TheBarShowsTheRunDoneWhenTheCheckEnds)
{
    const qint64 person =
        a().scalar(QStringLiteral("SELECT MIN(personnel_id) FROM b_significations_v WHERE "
                                  "region_id = 1301 AND year_id = 6 AND COALESCE(disconfirmed, "
                                  "0) = 0"))
            .toLongLong();
    ASSERT_GT(person, 0);
    QMdiSubWindow* shown = nullptr;
    letters::TfrmCheckSigns* check = openBatchCheckFor(*w, person, &shown);
    ASSERT_NE(check, nullptr);
    QProgressBar* bar = check->progress();
    int barAtEnd = -1;
    ModalAnswers answers(a());
    answers.noted = [&](const ModalAnswers::Seen& s) {
        if (s.text.contains(QStringLiteral("کنترل ابلاغها تمام شد"))) barAtEnd = bar->value();
    };
    ASSERT_TRUE(runBatchCheckToItsEnd(check));
    EXPECT_EQ(answers.count(QStringLiteral("کنترل ابلاغها تمام شد")), 1)
        << answers.texts().join(u'\n').toStdString();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(barAtEnd, bar->maximum());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(shownPart(bar, seenIn(shown)).isEmpty());
}

RZ_INSTANTIATE_DB_TEST(BatchCheckRoadTest);
