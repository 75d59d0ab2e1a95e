#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/import_form.h"
#include "server/demo/demo_data_import.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "support/modal_answers.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace exchange;

namespace
{

class ImportFormTest : public rztest::DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        s.UserId = 1;
        s.IsAdmin = true;
        s.YearId = rztest::demo::kYear;
    }
    void shoot(QWidget& w, const char* name)
    {
        const QString dir = QString::fromLocal8Bit(qgetenv("REZ_SCREENSHOT_DIR"));
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }
    QString file(const QByteArray& bytes, const char* name)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QString textOf(QWidget* box)
    {
        QString text;
        for (QLabel* l : box->findChildren<QLabel*>())
            text += l->text();
        return text;
    }
    static void click(QWidget* box, const QString& caption)
    {
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text().remove(u'&') == caption) {
                b->click();
                return;
            }
        QTest::keyClick(box, Qt::Key_Escape);
    }
    qint64 personnel()
    {
        return a().scalar(QStringLiteral("SELECT COUNT(*) FROM p_master_1")).toLongLong();
    }

    QTemporaryDir dir;
    foundation::Session s;
};
RZ_INSTANTIATE_DB_TEST(ImportFormTest);

} // namespace

TEST_P(ImportFormTest, PagesChoicesAndAnImportOfOnePerson)
{
    // A second map of the layout, so that the map page is shown.
    a().exec(
        QStringLiteral("INSERT INTO al_import_maps (id, name, schema_id, table_id, import_type) "
                       "VALUES (9, 'افزودن پرسنل', ?, 301, 1)"),
        {server::kDemoPersonnelSchemaId});
    TImportFrm form(a(), s);
    form.OpenImportTables();
    form.show();
    EXPECT_NE(&form.connection(), &a());
    ASSERT_EQ(form.QTables->recordCount(), 1);
    EXPECT_EQ(form.pages->currentIndex(), 0);
    EXPECT_FALSE(form.btnBack->isEnabled());
    EXPECT_TRUE(form.btnNext->isEnabled());
    shoot(form, "import_wizard_tables");

    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    EXPECT_EQ(form.pages->currentIndex(), 1);
    EXPECT_EQ(form.QMaps->recordCount(), 2);
    shoot(form, "import_wizard_maps");
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    ASSERT_EQ(form.pages->currentIndex(), 2);
    EXPECT_FALSE(form.btnNext->isEnabled());
    // The personnel master is read for one person or all.
    EXPECT_TRUE(form.rbPerson->isVisible());
    EXPECT_TRUE(form.rbPerson->isChecked());
    EXPECT_FALSE(form.rbAll->isVisible());
    EXPECT_FALSE(form.edFrom->isVisible());

    // A file whose size does not fit the layout is not taken.
    QString said;
    answerNextModal([&](QWidget* box) {
        said = textOf(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    form.chooseFile = [&](const QString&) { return file(demoPersonnelDat() + "xy", "bad.dat"); };
    QTest::mouseClick(form.btnChooseFile, Qt::LeftButton);
    EXPECT_EQ(said, QStringLiteral(
                        "اين فايل متناسب با شماي ورود داده نيست حجم آن بايد ضريبي از  95  باشد "));
    EXPECT_TRUE(form.edFileName->text().isEmpty());

    QString filter;
    form.chooseFile = [&](const QString& f) {
        filter = f;
        return file(demoPersonnelDat(), "personnel.dat");
    };
    QTest::mouseClick(form.btnChooseFile, Qt::LeftButton);
    EXPECT_EQ(filter, QStringLiteral("*.dat (*.dat)"));
    EXPECT_TRUE(form.edFileName->text().endsWith(QStringLiteral("personnel.dat")));
    QTest::keyClicks(form.edPerson, QStringLiteral("1004"));
    shoot(form, "import_wizard_file");

    const qint64 before = personnel();
    QString done;
    answerNextModal([&](QWidget* box) {
        done = textOf(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(form.btnImport, Qt::LeftButton);
    EXPECT_EQ(done, QStringLiteral("ورود داده تمام شد . تعداد رکورد اعمال شده : 1 از 5 رکورد "));
    EXPECT_EQ(personnel(), before + 1);
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("خروج"));
    EXPECT_FALSE(form.btnBack->isEnabled());
    EXPECT_FALSE(form.btnImport->isEnabled());
    EXPECT_TRUE(form.isVisible());
    shoot(form, "import_wizard_done");
}

TEST_P(ImportFormTest, CancelDuringTheImportAsksAndClosesTheWizard)
{
    a().exec(QStringLiteral("UPDATE al_import_maps SET import_type = 1 WHERE id = ?"),
             {server::kDemoPersonnelMapId});
    TImportFrm form(a(), s);
    form.OpenImportTables();
    form.show();
    QTest::mouseClick(form.btnNext, Qt::LeftButton); // one map: straight to the file
    ASSERT_EQ(form.pages->currentIndex(), 2);
    form.chooseFile = [&](const QString&) {
        // The persons present lead, so that the import removes no one and asks nothing of that.
        return file(personnelDatOf(a()) + generatedPersonnelDat(9000000, 30000), "many.dat");
    };
    QTest::mouseClick(form.btnChooseFile, Qt::LeftButton);
    QTest::mouseClick(form.btnBack, Qt::LeftButton); // one map: straight back to the tables
    EXPECT_EQ(form.pages->currentIndex(), 0);
    QTest::mouseClick(form.btnNext, Qt::LeftButton);

    // Every dialog is answered as it comes: Yes to the first, Escape to the others.
    QStringList seen;
    QList<QPointer<QWidget>> answered;
    QTimer answerer;
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, &form, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || answered.contains(box)) return;
        answered << box;
        seen << textOf(box);
        if (seen.size() == 1)
            click(box, QStringLiteral("بلي"));
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    // The cancel button is pressed while the records are read and checked; its question follows.
    // The check is a posted call that posts itself again each time the import lets events through.
    std::function<void()> check = [&] {
        if (!form.running() || form.progress->value() < 1000) {
            QMetaObject::invokeMethod(&form, check, Qt::QueuedConnection);
            return;
        }
        form.timerTick(); // the once-a-second labels, now
        shoot(form, "import_wizard_running");
        answerer.start();
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    };
    QMetaObject::invokeMethod(&form, check, Qt::QueuedConnection);
    const qint64 before = personnel();
    QTest::mouseClick(form.btnImport, Qt::LeftButton);
    answerer.stop();
    ASSERT_EQ(seen.size(), 2) << seen.join(u'|').toStdString();
    EXPECT_EQ(seen[0], QStringLiteral("آيا ادامه عمليات متوقف شود؟"));
    EXPECT_TRUE(seen[1].startsWith(QStringLiteral("ورود داده به درخواست شما متوقف شد")))
        << seen[1].toStdString();
    EXPECT_FALSE(form.isVisible());
    // Stopped while the file was read: nothing was written.
    EXPECT_EQ(personnel(), before);
}

// The file box takes a typed path; a try that fails ("فايل وجود ندارد") leaves the window usable;
// "انتخاب فايل" opens its dialog in the data folder, where the demo installation writes its file,
// and the file chosen there is imported.
TEST_P(ImportFormTest, ATypedPathIsTakenAndAFailedTryLeavesTheWindowUsable)
{
    const QByteArray dataBefore = qgetenv("REZARORUZU_DATA");
    qputenv("REZARORUZU_DATA", dir.path().toUtf8());
    const QString demoFile = file(demoPersonnelDat(), kDemoPersonnelFileName);
    TImportFrm form(a(), s);
    form.OpenImportTables();
    form.show();
    QTest::mouseClick(form.btnNext, Qt::LeftButton); // one map: straight to the file
    ASSERT_EQ(form.pages->currentIndex(), 2);
    const QString missing = dir.filePath(QStringLiteral("no_such.dat"));
    form.edFileName->setFocus();
    QTest::keyClicks(form.edFileName, missing);
    EXPECT_EQ(form.edFileName->text(), missing);
    QTest::keyClicks(form.edPerson, QStringLiteral("1004"));
    {
        rztest::ModalAnswers modal(form.connection());
        QTest::mouseClick(form.btnImport, Qt::LeftButton);
        EXPECT_EQ(modal.messages(), QStringList{QStringLiteral("فايل وجود ندارد")});
    }
    EXPECT_TRUE(form.btnImport->isEnabled());
    EXPECT_TRUE(form.btnBack->isEnabled());
    EXPECT_TRUE(form.btnChooseFile->isEnabled());
    EXPECT_EQ(form.btnCancel->text().remove(u'&'), QStringLiteral("انصراف"));

    // The box is cleared as a user does, and the file chosen through the real dialog.
    form.edFileName->selectAll();
    QTest::keyClick(form.edFileName, Qt::Key_Delete);
    QString opened;
    {
        rztest::FileDialogFolder shown;
        rztest::ModalAnswers modal(form.connection());
        modal.files = {demoFile};
        QTest::mouseClick(form.btnChooseFile, Qt::LeftButton);
        EXPECT_EQ(modal.fileDialogs, 1);
        opened = shown.folder;
    }
    EXPECT_EQ(opened, QDir(dir.path()).absolutePath());
    EXPECT_EQ(form.edFileName->text(), demoFile);
    const qint64 before = personnel();
    {
        rztest::ModalAnswers modal(form.connection());
        QTest::mouseClick(form.btnImport, Qt::LeftButton);
        ASSERT_EQ(modal.messages().size(), 1);
        EXPECT_EQ(modal.messages().first(),
                  QStringLiteral("ورود داده تمام شد . تعداد رکورد اعمال شده : 1 از 5 رکورد "));
    }
    EXPECT_EQ(personnel(), before + 1);
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("خروج"));
    if (dataBefore.isNull())
        qunsetenv("REZARORUZU_DATA");
    else
        qputenv("REZARORUZU_DATA", dataBefore);
}
