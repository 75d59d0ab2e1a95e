/*
 * Exercises the backup form and the restore and index-rebuild commands as a user meets them:
 * through key presses, clicks, message boxes, file dialogs and tray notices. The fixture gives a
 * test an open database per backend, a folder for backup files and one marker parameter that tells
 * old data from new. Modal windows block the call that opens them, so the object or timer that
 * answers them must exist, with its answers queued, before the click or command. What was shown is
 * read back afterwards, and restores are judged by comparing the parameter rows before and after.
 */
#include "maintenance_test_support.h"
#include "modal_answerer.h"
#include "platform/archiver.h"
#include "shell/backup_form.h"
#include "shell/maintenance/database_maintenance.h"
#include "shell/maintenance/maintenance_texts.h"
#include "shell/maintenance_commands.h"
#include "support/demo_session.h"
#include "support/file_dialog_answer.h"
#include "support/shots.h"
#include "support/window_fit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace shell;
using namespace shell::maintenance;
using rztest::Backend;

namespace
{
// As the user toggles a check box from the keyboard.
void toggle(QCheckBox* box)
{
    // Goes through the box's key handling instead of setChecked, so a disabled box stays as it is
    // and the test sees what a user would.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}
} // namespace

// Holds what the form and command tests share. The database itself comes from the base class, and
// a() is the connection under test.
class BackupFormTest : public rztest::DbTest
{
protected:
    // Runs after the base class has prepared the database; the marker parameter must exist before
    // a test makes its backup.
    void SetUp() override
    {
        rztest::DbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be checked here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        dir = rztest::freshFolder(QStringLiteral("form"), backend());
        rztest::setParameter(a(), QStringLiteral("BACKUPTEST"), QStringLiteral("پيش از پشتيبان"));
    }

    // Finds a widget by type and object name together. The object names used below are therefore a
    // contract with the form: renaming a widget there fails these tests with the name printed.
    template <typename T> T* child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Folder for the backup files of one test, set once the base set-up has succeeded.
    QString dir;
    const foundation::Session admin = rztest::demoSession();
};
RZ_INSTANTIATE_DB_TEST(BackupFormTest);

// Checks the state of the form as first shown, then the rule between its two boxes.
TEST_P(BackupFormTest, ShowsTheCaptionsAndTiesTheDeleteBoxToCompression)
{
    TBackupFrm form(a(), admin);
    form.show();
    EXPECT_EQ(form.windowTitle(), texts::backupCaption());
    EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
    ASSERT_NE(form.findChild<QGroupBox*>(), nullptr);
    EXPECT_EQ(form.findChild<QGroupBox*>()->title(), QStringLiteral(" مشخصات نسخه پشتيبان "));
    QStringList labels;
    for (QLabel* l : form.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("آدرس نسخه پشتيبان:")));
    // The form has been shown already, so a false isVisible here means the label itself is hidden
    // and not merely its parent. Its text is in place from the start; success only has to reveal
    // it.
    EXPECT_FALSE(child<QLabel>(form, "doneLabel")->isVisible());
    EXPECT_EQ(child<QLabel>(form, "doneLabel")->text(),
              QStringLiteral("نسخه پشتيبان پايگاه داده گرفته شد"));
    EXPECT_FALSE(child<QProgressBar>(form, "animation")->isVisible());
    EXPECT_EQ(child<QPushButton>(form, "okButton")->text(), QStringLiteral("تأييد"));
    EXPECT_EQ(child<QPushButton>(form, "browseButton")->text(), QStringLiteral("..."));

    auto* compress = child<QCheckBox>(form, "compressBox");
    auto* remove = child<QCheckBox>(form, "deleteBox");
    EXPECT_EQ(compress->text(), QStringLiteral("فشرده سازي انجام شود"));
    EXPECT_EQ(remove->text(), QStringLiteral("پس از فشرده سازي فايل اصلي حذف شود"));
    EXPECT_TRUE(compress->isVisible()) << "the archiver is built in";
    EXPECT_TRUE(remove->isVisible());
    // Deleting the original makes sense only when an archive replaces it, so the box starts
    // visible but disabled.
    EXPECT_FALSE(remove->isEnabled());
    toggle(compress);
    EXPECT_TRUE(remove->isEnabled());
    toggle(remove);
    EXPECT_TRUE(remove->isChecked());
    // Clearing compression must untick the delete box as well as disable it. A tick left behind
    // would still ask for the original to be deleted although no archive is made.
    toggle(compress);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(remove->isChecked());
}

TEST_P(BackupFormTest, ABlankPathIsRefusedWithTheMessage)
{
    TBackupFrm form(a(), admin);
    form.show();
    // Three blanks instead of an empty text show that a path of nothing but spaces counts as
    // missing too.
    child<QLineEdit>(form, "pathEdit")->setText(QStringLiteral("   "));
    // Must be alive before the click: the message box is modal, and mouseClick does not return
    // until something closes it.
    rztest::ModalAnswerer answers;
    QTest::mouseClick(child<QPushButton>(form, "okButton"), Qt::LeftButton);
    EXPECT_EQ(answers.messages(), QStringList{texts::missingBackupPath()});
    EXPECT_FALSE(child<QLabel>(form, "doneLabel")->isVisible());
}

// Follows the whole successful path: browse, tick both boxes, confirm, then look at the form and
// the folder.
TEST_P(BackupFormTest, ChosenFileIsBackedUpCompressedAndTheOriginalDeleted)
{
    TBackupFrm form(a(), admin);
    form.show();
    const QString file = dir + QStringLiteral("/پشتيبان.bak");
    rztest::ModalAnswerer answers;
    // Queued for the file dialog that the browse button opens; the chosen name has to arrive
    // unchanged in the path field, Persian letters included.
    answers.files << file;
    QTest::mouseClick(child<QPushButton>(form, "browseButton"), Qt::LeftButton);
    EXPECT_EQ(answers.fileDialogs, 1);
    EXPECT_EQ(child<QLineEdit>(form, "pathEdit")->text(), file);

    toggle(child<QCheckBox>(form, "compressBox"));
    // Works because the compression box was ticked first; in the other order this box would still
    // be disabled and ignore the key.
    toggle(child<QCheckBox>(form, "deleteBox"));
    // The boxes stay where they were when the busy bar and then "done" appear.
    const auto places = [&] {
        // Positions are mapped to the form itself, so a shift of an enclosing container counts as
        // well as a shift inside it.
        QList<QPoint> at;
        for (QWidget* w : {static_cast<QWidget*>(child<QCheckBox>(form, "compressBox")),
                           static_cast<QWidget*>(child<QCheckBox>(form, "deleteBox")),
                           static_cast<QWidget*>(child<QPushButton>(form, "okButton"))})
            at << w->mapTo(&form, QPoint());
        return at;
    };
    const QList<QPoint> before = places();
    QTest::mouseClick(child<QPushButton>(form, "okButton"), Qt::LeftButton);
    // Lets pending layout work run before the positions are compared; otherwise a late shift could
    // go unseen.
    QApplication::processEvents();
    EXPECT_EQ(places(), before);

    // Success is told by the label alone, without a message box. Any message that did appear is
    // printed.
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.messages().join(u'\n').toStdString();
    EXPECT_TRUE(child<QLabel>(form, "doneLabel")->isVisible());
    EXPECT_FALSE(child<QProgressBar>(form, "animation")->isVisible());
    EXPECT_TRUE(child<QPushButton>(form, "okButton")->isEnabled());
    // With both boxes ticked, db.bak-style output ends as one archive: the original is gone and
    // the name plus ".zip" has content.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_GT(QFileInfo(file + QStringLiteral(".zip")).size(), 0);
    EXPECT_TRUE(rztest::partFiles(dir).isEmpty());
}

TEST_P(BackupFormTest, AFailedBackupIsReportedAndTheFormStaysUsable)
{
    TBackupFrm form(a(), admin);
    form.show();
    // The folder "missing" is not created, so the backup cannot write there on either backend.
    child<QLineEdit>(form, "pathEdit")->setText(dir + QStringLiteral("/missing/db.bak"));
    rztest::ModalAnswerer answers;
    QTest::mouseClick(child<QPushButton>(form, "okButton"), Qt::LeftButton);
    // Asserted, not just expected, because the lines below index the first entry.
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_TRUE(answers.seen[0].labels.contains(texts::backupFailed()));
    EXPECT_FALSE(answers.seen[0].details.isEmpty());
    // The details name the missing folder in Persian; only the path itself is Latin.
    QString words = answers.seen[0].details;
    // The path holds Latin letters of its own and would fail the check below, so it is taken out
    // first.
    words.remove(dir + QStringLiteral("/missing/db.bak"));
    EXPECT_TRUE(words.contains(QStringLiteral("پوشه"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        << words.toStdString();
    EXPECT_FALSE(child<QLabel>(form, "doneLabel")->isVisible());
    EXPECT_FALSE(child<QProgressBar>(form, "animation")->isVisible());
    // After a failure the user must be able to correct the path and try again, so the button has
    // to be enabled once more.
    EXPECT_TRUE(child<QPushButton>(form, "okButton")->isEnabled());
}

// Runs the command three times on one backup: dialog cancelled, question refused, question
// accepted. Only the last may change the data.
TEST_P(BackupFormTest, RestoreCommandBringsBackTheBackupAndSaysSo)
{
    const QString file = dir + QStringLiteral("/db.bak");
    const QStringList before = rztest::parameterRows(a());
    backupDatabase(a().settings(), file);
    // Changed after the backup, so the rows differ from "before" until a restore really happens.
    // Without this the comparisons below would prove nothing.
    rztest::setParameter(a(), QStringLiteral("BACKUPTEST"), QStringLiteral("پس از پشتيبان"));

    QStringList notices;
    const TrayNotice notice = [&](const QString& title, const QString& text) {
        notices << title + u'|' + text;
    };
    rztest::ModalAnswers answers;

    // An empty name stands for closing the dialog without a choice.
    answers.files << QString(); // cancelled
    EXPECT_EQ(restoreDatabaseCommand(a(), admin, nullptr, notice), CommandOutcome::Cancelled);
    EXPECT_NE(rztest::parameterRows(a()), before);

    // The question names the file and the whole database; "No" leaves everything.
    answers.files << file;
    answers.answers << QStringLiteral("No");
    EXPECT_EQ(restoreDatabaseCommand(a(), admin, nullptr, notice), CommandOutcome::Cancelled);
    // One message after two runs: the cancelled dialog led to no question.
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.messages(), QStringList{texts::restoreQuestion(file)});
    EXPECT_TRUE(answers.seen[0].text.contains(file));
    EXPECT_NE(rztest::parameterRows(a()), before);
    EXPECT_TRUE(notices.isEmpty());

    answers.files << file;
    answers.answers << QStringLiteral("Yes");
    EXPECT_EQ(restoreDatabaseCommand(a(), admin, nullptr, notice), CommandOutcome::Done);
    EXPECT_EQ(notices, QStringList{texts::noticeTitle() + u'|' + texts::restoreDone()});
    // Two questions against three file dialogs in total; success is announced by the tray notice
    // and adds no message box.
    EXPECT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(rztest::parameterRows(a()), before);
    EXPECT_EQ(answers.fileDialogs, 3);
}

TEST_P(BackupFormTest, RestoreCommandReportsADamagedFileWithDetails)
{
    const QString file = dir + QStringLiteral("/damaged.bak");
    backupDatabase(a().settings(), file);
    const QByteArray bytes = rztest::fileContent(file);
    // Half of a real backup still begins like a good one, so the command has to look past the
    // start of the file to refuse it.
    rztest::writeContent(file, bytes.left(bytes.size() / 2));
    const QStringList before = rztest::parameterRows(a());

    QStringList notices;
    rztest::ModalAnswers answers;
    answers.files << file;
    EXPECT_EQ(restoreDatabaseCommand(a(), admin, nullptr,
                                     [&](const QString&, const QString& t) { notices << t; }),
              CommandOutcome::Failed);
    ASSERT_EQ(answers.seen.size(), 2); // the question, then the failure
    EXPECT_TRUE(answers.seen[1].labels.contains(texts::backupFileInvalid()));
    EXPECT_FALSE(answers.seen[1].details.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    // A refused file must leave the program working: the connection is open and the rows are those
    // from before the command.
    EXPECT_TRUE(a().isOpen());
    EXPECT_EQ(rztest::parameterRows(a()), before);
}

TEST_P(BackupFormTest, RestoreCommandTellsWhoHoldsTheDatabase)
{
    if (backend() == Backend::PostgreSQL)
        GTEST_SKIP() << "PostgreSQL ends the sessions it may (see MaintenanceTest)";
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    // A second session in this same process is enough to hold the database. SQLite reads the file
    // at the first statement and not on opening, so the query below makes the session a real user
    // of it.
    auto other = database().connect();
    other->query(QStringLiteral("SELECT 1 FROM al_parameters"));

    QStringList notices;
    rztest::ModalAnswers answers;
    answers.files << file;
    EXPECT_EQ(restoreDatabaseCommand(
                  a(), admin, nullptr,
                  [&](const QString& title, const QString& t) { notices << title + u'|' + t; }),
              CommandOutcome::Failed);
    // Being in use is reported through the tray notice, not a message box; the only box seen is
    // the question.
    ASSERT_EQ(notices.size(), 1);
    // The words between the fixed beginning and end name the holder and differ between machines,
    // so only the two ends are compared.
    EXPECT_TRUE(
        notices[0].startsWith(texts::noticeTitle() + QStringLiteral("|بانک اطلاعاتي توسط کاربر ")));
    EXPECT_TRUE(notices[0].endsWith(
        QStringLiteral(" در حال استفاده مي باشد و اين عمليات امکانپذير نمي باشد")));
    EXPECT_EQ(answers.messages(), QStringList{texts::restoreQuestion(file)});
    EXPECT_TRUE(a().isOpen());
}

// Takes the command through its three outcomes: done, blocked by a lock, and called on a closed
// connection.
TEST_P(BackupFormTest, IndexRebuildCommandReportsSuccessAndFailure)
{
    QLabel wait(QStringLiteral("لطفا منتظر بمانيد . . . "));
    rztest::ModalAnswerer answers;
    EXPECT_EQ(rebuildIndexesCommand(a(), &wait), CommandOutcome::Done);
    EXPECT_EQ(answers.messages(), QStringList{texts::reindexDone()});
    // The command gets the waiting label from its caller and must leave it hidden when it returns.
    EXPECT_FALSE(wait.isVisible());

    // Another session holds a lock the rebuild needs, and we will not wait for it.
    auto other = database().connect();
    if (backend() == Backend::SQLite) {
        // BEGIN IMMEDIATE takes SQLite's single write lock. The rebuild gives up after 50
        // milliseconds, which keeps the test short.
        a().exec(QStringLiteral("PRAGMA busy_timeout = 50"));
        other->exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        a().exec(QStringLiteral("SET lock_timeout = 50"));
        other->exec(QStringLiteral("BEGIN"));
        // ACCESS EXCLUSIVE conflicts with every other table lock in PostgreSQL, so the rebuild
        // runs into its lock_timeout of 50 milliseconds.
        other->exec(QStringLiteral("LOCK TABLE al_parameters IN ACCESS EXCLUSIVE MODE"));
    }
    // Drops the success message of the first run, so the list below holds the failure alone.
    answers.seen.clear();
    EXPECT_EQ(rebuildIndexesCommand(a(), &wait), CommandOutcome::Failed);
    EXPECT_EQ(answers.messages(), QStringList{texts::reindexFailed()});
    other->exec(QStringLiteral("ROLLBACK"));

    // With no open connection there is nothing to rebuild: the command ends as cancelled and shows
    // no message.
    a().close();
    answers.seen.clear();
    EXPECT_EQ(rebuildIndexesCommand(a(), &wait), CommandOutcome::Cancelled);
    EXPECT_TRUE(answers.seen.isEmpty());
}

// The restore as the administrator meets it from the main window at 1366x768: the file dialog
// whole on the screen, and the question's path reading left to right from its first slash.
TEST_P(BackupFormTest, TheRestoreDialogAndQuestionShowTheFileWhole)
{
    const QString file = dir + QStringLiteral("/db.bak");
    backupDatabase(a().settings(), file);
    QWidget main;
    main.setLayoutDirection(Qt::RightToLeft);
    main.resize(1366, 768);
    main.show();
    QStringList dialogProblems;
    QString pathLine;
    bool slashFirst = false;
    QTimer poll;
    // The command blocks inside the dialogs' own event loops, where this timer keeps firing. It is
    // thus the one place that can measure and answer each window while it is up.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->property("rzSeen").toBool()) return;
        // Marked before anything else is done, because qWait below runs events and the timer could
        // enter this code again for the same window.
        w->setProperty("rzSeen", true);
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
            // Gives the dialog time to be laid out and painted before it is photographed and
            // measured.
            QTest::qWait(50);
            fd->grab().save(rztest::shotsDir() + QStringLiteral("restore_file_dialog.png"));
            dialogProblems = rztest::windowFitProblems(fd, QSize(1366, 768));
            // Its controls keep inside it, the right edge too.
            if (fd->layout() && fd->layout()->geometry().right() > fd->rect().right())
                dialogProblems << QStringLiteral("laid out %1 wide in %2")
                                      .arg(fd->layout()->geometry().width())
                                      .arg(fd->width());
            // The places beside the list show whole, and every column of the list.
            if (auto* places = fd->findChild<QListView*>(QStringLiteral("sidebar")))
                for (int r = 0; r < places->model()->rowCount(); ++r) {
                    // visualRect is in viewport coordinates, so an entry that would need scrolling
                    // lies outside the viewport's rectangle.
                    const QRect item = places->visualRect(places->model()->index(r, 0));
                    if (!places->viewport()->rect().contains(item))
                        dialogProblems << QStringLiteral("place %1 cut").arg(r);
                }
            // Every column of its list shows whole.
            if (auto* list = fd->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                QHeaderView* head = list->header();
                for (int i = 0; i < head->count(); ++i) {
                    // A column is cut when it starts left of the viewport or ends beyond it. In a
                    // viewport 400 wide, a column at 320 that is 90 wide ends at 410 and is
                    // reported.
                    const int at = head->sectionViewportPosition(i);
                    if (!head->isSectionHidden(i) &&
                        (at < 0 || at + head->sectionSize(i) > list->viewport()->width()))
                        dialogProblems << QStringLiteral("column %1 cut").arg(i);
                }
            }
            rztest::answerFileDialog(fd, file);
            return;
        }
        for (QLabel* l : w->findChildren<QLabel*>()) {
            const QStringList lines = l->text().split(u'\n');
            for (const QString& line : lines) {
                if (!line.contains(QStringLiteral("db.bak"))) continue;
                pathLine = line;
                // Laid out as the label lays it out: right to left.
                QTextLayout layout(line, l->font());
                QTextOption option;
                option.setTextDirection(Qt::RightToLeft);
                layout.setTextOption(option);
                layout.beginLayout();
                QTextLine text = layout.createLine();
                // Wide enough that the line does not wrap; a wrapped path would make the two
                // positions below incomparable.
                text.setLineWidth(10000);
                layout.endLayout();
                // For "/a/b/db.bak" the first slash is at 0 and the last at 4, so cursor places 1
                // and 4 are compared. The path reads left to right when the earlier place has the
                // smaller x.
                const int first = int(line.indexOf(u'/'));
                const int last = int(line.lastIndexOf(u'/'));
                // Cursor places inside the path: after its first slash, before its last one (Qt
                // places the cursor wrongly at the end of a run with a ligature, as "ff" of a
                // random folder name).
                slashFirst = text.cursorToX(first + 1) < text.cursorToX(last);
            }
        }
        w->grab().save(rztest::shotsDir() + QStringLiteral("restore_question.png"));
        // Queued, so this handler returns before the click closes the window it is working on.
        if (auto* no = w->findChild<QPushButton*>(QStringLiteral("No")))
            QMetaObject::invokeMethod(no, "click", Qt::QueuedConnection);
    });
    poll.start(20);
    EXPECT_EQ(restoreDatabaseCommand(a(), admin, &main, {}), CommandOutcome::Cancelled);
    EXPECT_TRUE(dialogProblems.isEmpty()) << dialogProblems.join(u'\n').toStdString();
    // Without a path line the direction was not measured, and the next check would say nothing
    // about it.
    ASSERT_FALSE(pathLine.isEmpty());
    EXPECT_TRUE(slashFirst) << pathLine.toStdString();
}
