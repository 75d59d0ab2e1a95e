// The import window opened from its command in the main window at 1366x768: a wrong path typed
// into its file box is refused and leaves the window usable, and the demo's personnel file, typed
// over it or chosen through the file dialog (which opens in the data folder), is imported.
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_form.h"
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
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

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
