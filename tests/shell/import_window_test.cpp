// The import window opened from its command in the main window at 1366x768: a wrong path typed
// into its file box is refused and leaves the window usable, and the demo's personnel file, typed
// over it or chosen through the file dialog (which opens in the data folder), is imported.
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_form.h"
#include "exchange/files/import_run.h"
#include "support/file_dialog_answer.h"
#include "support/folder_variable.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/qstring_printer.h"
#include "support/shots.h"
#include "support/window_fit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace rztest;

namespace
{

class ImportWindowTest : public FreshMainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        FreshMainWindowTest::SetUp();
    }
    // The demo installation's personnel file in the data folder, where the README says it is.
    QString demoFile()
    {
        const QString path =
            QDir(m_data.path()).filePath(QLatin1String(exchange::kDemoPersonnelFileName));
        EXPECT_TRUE(exchange::writeDemoPersonnelDat(path));
        return path;
    }
    QString dataFolder() const { return QDir(m_data.path()).absolutePath(); }
    void importAfterAWrongPath(bool typed);
    // The file's new persons as the master holds them: code, national code and region.
    QStringList persons()
    {
        QStringList out;
        for (const QVariantList& row :
             a().query(QStringLiteral("SELECT f_cod, f_shm, f_mna FROM p_master_1 WHERE "
                                      "f_cod IN (1004, 1005, 1006) ORDER BY f_cod"))
                 .values)
            out << row.value(0).toString() + u' ' + row.value(1).toString().trimmed() + u' ' +
                       row.value(2).toString();
        return out;
    }

private:
    FolderVariable m_data{"REZARORUZU_DATA"};
};
RZ_INSTANTIATE_DB_TEST(ImportWindowTest);

} // namespace

// The user types a path that does not exist and clicks "ورود داده ها": "فايل وجود ندارد", and the
// window stays usable. The right file is then typed over the wrong path, or the box is cleared
// and the file chosen with "انتخاب فايل" in the dialog that opens in the data folder; the import
// runs to its end, its questions answered, and the file's new persons are in the database.
void ImportWindowTest::importAfterAWrongPath(bool typed)
{
    const QString file = demoFile();
    ASSERT_TRUE(persons().isEmpty());
    auto w = shownMainWindow(DemoUser::Admin);
    QStringList fit, refused, ended;
    QString shownFolder, chosen;
    bool usable = false;
    onModal<exchange::TImportFrm>([&](exchange::TImportFrm* form) {
        QTest::mouseClick(form->btnNext, Qt::LeftButton); // one map: straight to the file
        fit = windowFitProblems(form, QSize(1366, 768));
        const QString wrong = QDir(testTempDir()).filePath(QStringLiteral("elsewhere/no.dat"));
        QTest::mouseClick(form->edFileName, Qt::LeftButton);
        QTest::keyClicks(form->edFileName, wrong);
        {
            ModalAnswers modal(w->a);
            modal.leave = form;
            QTest::mouseClick(form->btnImport, Qt::LeftButton);
            refused = modal.messages();
        }
        usable = form->edFileName->isEnabled() && !form->edFileName->isReadOnly() &&
                 form->btnImport->isEnabled() && form->btnChooseFile->isEnabled() &&
                 form->btnBack->isEnabled() && form->edFileName->text() == wrong;
        QTest::mouseClick(form->edFileName, Qt::LeftButton);
        QTest::keyClick(form->edFileName, Qt::Key_A, Qt::ControlModifier);
        if (typed) {
            QTest::keyClicks(form->edFileName, file);
        } else {
            QTest::keyClick(form->edFileName, Qt::Key_Delete);
            FileDialogFolder shown;
            ModalAnswers modal(w->a);
            modal.leave = form;
            modal.files = {file};
            QTest::mouseClick(form->btnChooseFile, Qt::LeftButton);
            shownFolder = shown.folder;
        }
        chosen = form->edFileName->text();
        {
            ModalAnswers modal(w->a);
            modal.leave = form;
            QTest::mouseClick(form->btnImport, Qt::LeftButton);
            ended = modal.messages();
        }
        form->grab().save(shotsDir() + QStringLiteral("import_window_done.png"));
        QTest::mouseClick(form->btnCancel, Qt::LeftButton); // "خروج"
    });
    w->actions()->action(QStringLiteral("ActImport"))->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(fit.isEmpty()) << fit.join(u'\n').toStdString();
    EXPECT_EQ(refused, QStringList{QStringLiteral("فايل وجود ندارد")});
    EXPECT_TRUE(usable);
    if (!typed) {
        EXPECT_EQ(shownFolder, dataFolder());
    }
    EXPECT_EQ(chosen, file);
    ASSERT_FALSE(ended.isEmpty());
    EXPECT_TRUE(ended.last().startsWith(QStringLiteral("ورود داده تمام شد")))
        << ended.join(u'\n').toStdString();
    EXPECT_EQ(persons(), (QStringList{QStringLiteral("1004 0034567890 1302"),
                                      QStringLiteral("1005 0045678901 1301"),
                                      QStringLiteral("1006 0056789012 1302")}));
}

TEST_P(ImportWindowTest, AWrongPathThenTheDemoFileTypedOverItImports)
{
    importAfterAWrongPath(true);
}

TEST_P(ImportWindowTest, AWrongPathThenTheDemoFileChosenInTheDataFolderImports)
{
    importAfterAWrongPath(false);
}

// The demo file imported with every question answered by Enter alone: the purge question opens
// on "خير", so no person the file does not hold is removed.
TEST_P(ImportWindowTest, EnterOnThePurgeQuestionRemovesNoPerson)
{
    const QString file = demoFile();
    const auto codes = [this] {
        QStringList out;
        for (const QVariantList& row :
             a().query(QStringLiteral("SELECT f_cod FROM p_master_1 ORDER BY f_cod")).values)
            out << row.value(0).toString();
        return out;
    };
    const QStringList before = codes();
    ASSERT_FALSE(before.isEmpty());
    auto w = shownMainWindow(DemoUser::Admin);
    QStringList asked;
    QPair<int, int> barAtEnd{-1, -1};
    onModal<exchange::TImportFrm>([&](exchange::TImportFrm* form) {
        QTest::mouseClick(form->btnNext, Qt::LeftButton);
        QTest::mouseClick(form->edFileName, Qt::LeftButton);
        QTest::keyClicks(form->edFileName, file);
        // each question or message answered with Enter on the button it opened on
        QTimer enter;
        QObject::connect(&enter, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || m == form || m->property("rzEntered").toBool()) return;
            m->setProperty("rzEntered", true);
            QStringList labels;
            for (QLabel* l : m->findChildren<QLabel*>())
                if (!l->text().isEmpty()) labels << l->text();
            asked << labels.join(u'|');
            if (labels.join(u'|').contains(QStringLiteral("ورود داده تمام شد")))
                barAtEnd = {form->progress->value(), form->progress->maximum()};
            QTest::keyClick(m->focusWidget() ? m->focusWidget() : m, Qt::Key_Return);
        });
        enter.start(20);
        QTest::mouseClick(form->btnImport, Qt::LeftButton);
        enter.stop();
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    w->actions()->action(QStringLiteral("ActImport"))->trigger();
    bool purgeAsked = false;
    for (const QString& text : asked)
        purgeAsked = purgeAsked || text.contains(QStringLiteral("آيا اين پرسنل حذف شوند ؟"));
    EXPECT_TRUE(purgeAsked) << asked.join(u'\n').toStdString();
    const QStringList after = codes();
    for (const QString& code : before)
        EXPECT_TRUE(after.contains(code)) << code.toStdString();
    EXPECT_EQ(persons().size(), 3);
    // under "ورود داده تمام شد" the bar stands full
    EXPECT_GT(barAtEnd.second, 0);
    EXPECT_EQ(barAtEnd.first, barAtEnd.second);
}

// The running count names the record in hand among those read, and keeps its numbers apart
// from the words.
TEST(ImportCountText, CountsTheRecordInHandAndSeparatesTheNumbers)
{
    const struct {
        qint64 count, index, applied;
        const char* text;
    } cases[] = {
        {5, 0, 0, " تعداد کل رکورد : 5 ، رکورد خوانده شده : 1 ، رکورد درج شده : 0"},
        {5, 2, 3, " تعداد کل رکورد : 5 ، رکورد خوانده شده : 3 ، رکورد درج شده : 3"},
        {5, 4, 5, " تعداد کل رکورد : 5 ، رکورد خوانده شده : 5 ، رکورد درج شده : 5"},
        {5, 5, 5, " تعداد کل رکورد : 5 ، رکورد خوانده شده : 5 ، رکورد درج شده : 5"},
    };
    for (const auto& c : cases) {
        exchange::ImportProgress p;
        p.recordCount = c.count;
        p.index = c.index;
        p.applied = c.applied;
        EXPECT_EQ(exchange::TImportFrm::countText(p), QString::fromUtf8(c.text)) << c.index;
    }
}
