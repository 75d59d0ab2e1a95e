// A transfer file read into an empty database, each report opened in its own designer from
// the report list, saved there and written again: what the user moved is what arrives.

#include "../server/report_fixture.h"
#include "core/data_set.h"
#include "core/session.h"
#include "reports/report_design_adv_form.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_std_form.h"
#include "reports/report_list_form.h"
#include "reports/report_result_form.h"
#include "reports/report_result_model.h"
#include "reports/report_result_settings.h"
#include "reports/report_transfer.h"
#include "reports/report_transfer_form.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/file_dialog_answer.h"
#include "support/qstring_printer.h"
#include "support/shots.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace rztest;
using namespace reports;

namespace
{

// What one designer showed of a report.
struct Opened {
    QString kind; // "std" or "adv"
    QString number;
    QString title;
    QString signature;               // the standard designer's whole definition
    QList<QList<QStringList>> grids; // the advanced designer's grids and groups
    int savedRepNo = 0;
};

// Answers every modal window of the round trip from inside its own event loop, by its kind:
// file dialogs take `file`, the range dialog `ranges`, a result window is read once its rows
// are in, a designer goes to `designer`, and a message is noted and confirmed.
class Answers : public QObject
{
public:
    explicit Answers(db::Connection& a) : m_a(a)
    {
        connect(&m_timer, &QTimer::timeout, this, &Answers::check);
        m_timer.start(10);
        m_clock.start();
    }

    QString file;
    QList<TransferRange> ranges;
    std::function<void(QDialog*)> designer;
    QStringList messages;
    QStringList resultTexts; // the cells of the last result window, row by row
    int resultWindows = 0;
    int fileDialogs = 0;
    int maxOpenTransactions = 0;

private:
    void check()
    {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
            if (answerFileDialogPolled(fd, file, m_clock.elapsed())) ++fileDialogs;
            return;
        }
        if (d->property("rzSeen").toBool()) return;
        if (d->objectName() == QLatin1String("pnlWait")) return; // the count test's own window
        d->setProperty("rzSeen", true);
        maxOpenTransactions = qMax(maxOpenTransactions, m_a.transactionDepth());
        QPointer<QDialog> guard(d);
        QTimer::singleShot(0, d, [this, guard] {
            if (guard) answer(guard);
        });
    }

    void answer(QDialog* d)
    {
        QPointer<QDialog> guard(d);
        if (auto* r = qobject_cast<TfrmTashilat*>(d)) {
            for (int i = 0; i < 4; ++i) {
                r->fromBox(i)->setText(ranges.value(i).from);
                r->toBox(i)->setText(ranges.value(i).to);
            }
            QTest::keyClick(r->toBox(3), Qt::Key_Return);
        } else if (auto* w = qobject_cast<TfrmRpgResault2*>(d)) {
            ++resultWindows;
            waitFor(
                [&] {
                    return !guard || !guard->isVisible() ||
                           (w->isDone() && QApplication::activeModalWidget() == w);
                },
                30000);
            if (!guard || !guard->isVisible()) return;
            resultTexts.clear();
            ReportResultModel* m = w->resultModel();
            for (int row : m->shownRows()) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->text(row, c);
                resultTexts << cells.join(u'|');
            }
            w->reject();
        } else if (qobject_cast<TfrmRpgDetails2*>(d) || qobject_cast<TfrmRpgDetails3*>(d)) {
            if (designer) designer(d);
            if (guard && guard->isVisible()) guard->close();
        } else {
            QStringList parts;
            for (QLabel* l : d->findChildren<QLabel*>())
                if (!l->text().isEmpty()) parts << l->text();
            messages << parts.join(u'|');
            if (auto* ok = d->findChild<QPushButton*>(QStringLiteral("OK")))
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (auto* yes = d->findChild<QPushButton*>(QStringLiteral("Yes")))
                QTest::mouseClick(yes, Qt::LeftButton);
            else
                d->accept();
        }
    }

    db::Connection& m_a;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// Opens the designer of the report under the list's cursor, notes what it shows, saves it
// there and closes it.
Opened openSaveAndClose(TfrmRPG& list, Answers& answers, const QString& shot)
{
    auto seen = std::make_shared<Opened>();
    answers.designer = [seen, shot](QDialog* d) {
        if (auto* f = qobject_cast<TfrmRpgDetails2*>(d)) {
            const StdDesign design = f->design();
            seen->kind = QStringLiteral("std");
            seen->number = design.number;
            seen->title = design.title;
            seen->signature = DefinitionSignature(design);
            if (!shot.isEmpty()) f->grab().save(shot);
            f->btnSaveClick();
            seen->savedRepNo = f->SavedRepNo;
        } else if (auto* f = qobject_cast<TfrmRpgDetails3*>(d)) {
            seen->kind = QStringLiteral("adv");
            seen->number = f->txtRepID->text();
            seen->title = f->mmoReportTitle->toPlainText();
            seen->grids << f->stgFieldList->allRows() << f->stgCondition->allRows()
                        << f->stgRelation->allRows();
            QList<QStringList> groups;
            for (const QStringList& g : f->groups().texts)
                groups << g;
            seen->grids << groups
                        << QList<QStringList>{f->files().alias, f->files().tableId,
                                              f->files().join};
            if (!shot.isEmpty()) f->grab().save(shot);
            f->btnSaveClick();
            seen->savedRepNo = f->SavedRepNo;
        }
    };
    list.editCurrent();
    answers.designer = nullptr;
    return *seen;
}

// "row,cell: now | before" for every cell that differs; empty when none does.
QString cellDifferences(const QList<QStringList>& now, const QList<QStringList>& before)
{
    QStringList out;
    for (int r = 0; r < qMax(now.size(), before.size()); ++r)
        for (int c = 0; c < qMax(now.value(r).size(), before.value(r).size()); ++c)
            if (now.value(r).value(c) != before.value(r).value(c))
                out << QStringLiteral("%1,%2: %3 | %4")
                           .arg(r)
                           .arg(c)
                           .arg(now.value(r).value(c), before.value(r).value(c));
    return out.join(u'\n');
}

// The file's lines with the values that are keys of the writing database (the report's key,
// the rows' report key, the link to the file's table row) and the view name made from the key
// replaced by a mark; the view name must have its form.
QList<QByteArray> linesWithoutKeys(const QByteArray& file)
{
    QList<QByteArray> lines = file.split('\n');
    static const QRegularExpression view(QStringLiteral("^VW_RPG_7_\\d+\r$"));
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& label = lines[i];
        if (label == "P_RPG.Id\r" || label.endsWith(".RPG_ID\r") ||
            label == "P_RPG_AlTables.P_RPG_Tables_id\r") {
            lines[i + 1] = "#key\r";
        } else if (label == "P_RPG.ViewRpgName\r") {
            EXPECT_TRUE(view.match(QString::fromLatin1(lines[i + 1])).hasMatch())
                << lines[i + 1].toStdString();
            lines[i + 1] = "#view\r";
        }
    }
    return lines;
}

class ReportTransferDesignerTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        prepare(a());
        s.RegionId = 5;
        s.RegionIdText = QStringLiteral("5");
        s.UserId = rztest::demo::kClerk;
        s.UserCode = QStringLiteral("u3");
        s.IsAdmin = true;
    }
    static void prepare(db::Connection& c)
    {
        rpt::makeTables(c);
        c.exec(QStringLiteral("UPDATE al_tables SET personneli = 1 WHERE id IN (?, ?)"),
               {rpt::kPerson, rpt::kUnit});
    }
    // One folder a process: each backend writes its own files, so no save dialog asks to
    // replace the other's.
    QString path(const QString& name) const
    {
        return QDir(testTempDir())
            .filePath(QString::fromStdString(backendName(backend())) + u'-' + name);
    }
    QString shot(const char* name) const
    {
        return rztest::shotsDir() +
               QStringLiteral("transfer-designer-%1-%2.png")
                   .arg(QLatin1String(name), QString::fromStdString(backendName(backend())));
    }

    // "تسهيلات - ذخيره" of the list for reports 1 to 100, into `file`.
    void writeThroughList(TfrmRPG& list, Answers& answers, const QString& file)
    {
        answers.ranges = {{QStringLiteral("1"), QStringLiteral("100")}};
        answers.file = file;
        answers.messages.clear();
        list.findChild<QPushButton*>(QStringLiteral("btnTransferOut"))->click();
        EXPECT_EQ(answers.messages, QStringList{fileWrittenMessage()});
        EXPECT_EQ(answers.maxOpenTransactions, 0);
    }
    // The report's row of the list, found by its number.
    static void standOn(TfrmRPG& list, int number)
    {
        ASSERT_TRUE(list.list()->locate(QStringLiteral("RepNO"), number)) << number;
    }

    foundation::Session s;
};
RZ_INSTANTIATE_DB_TEST(ReportTransferDesignerTest);

} // namespace

TEST_P(ReportTransferDesignerTest, ReadOpenedInItsDesignerSavedAndWrittenAgain)
{
    // The source: a standard and an advanced report, each saved in its designer as a user
    // leaves them, then written through the list.
    const int standard = rpt::standardExample(a(), false, 55);
    const int advanced = rpt::advancedExample(a());
    a().exec(QStringLiteral("UPDATE P_RPG SET Region_Id = 5 WHERE ID IN (?, ?)"),
             {standard, advanced});
    // The amount is summed on every line, not shown as a level of its own.
    a().exec(QStringLiteral("UPDATE P_RPG_Fields SET ShowLevel = NULL, TempTag = NULL WHERE "
                            "RPG_ID = ?"),
             {standard});
    s.a = &a();
    QMap<int, Opened> before;
    QMap<int, QStringList> sourceResults;
    {
        Answers source(a());
        TfrmRPG list(a(), s);
        list.setAttribute(Qt::WA_DeleteOnClose, false);
        list.show();
        list.OpenReportList();
        for (int number : {55, 2}) {
            // Saved once as the user leaves it, then seen again as its designer shows it.
            for (int pass = 0; pass < 2; ++pass) {
                standOn(list, number);
                source.messages.clear();
                before[number] = openSaveAndClose(list, source, QString());
                EXPECT_EQ(before[number].savedRepNo, number)
                    << source.messages.join(u'\n').toStdString();
            }
            standOn(list, number);
            list.runCurrent();
            sourceResults[number] = source.resultTexts;
            EXPECT_FALSE(source.resultTexts.isEmpty()) << number;
        }
        EXPECT_EQ(before[55].kind, QStringLiteral("std"));
        EXPECT_EQ(before[2].kind, QStringLiteral("adv"));
        writeThroughList(list, source, path(QStringLiteral("first.txt")));
    }
    const QByteArray first = fileBytes(path(QStringLiteral("first.txt")));
    ASSERT_TRUE(first.endsWith("P_RPG_END\r\n"));

    // The reader: an empty database of the same kind with the same tables.
    TestDatabase target(backend(), false);
    auto b = target.connect();
    prepare(*b);
    foundation::Session reader = s;
    reader.a = b.get();
    Answers answers(*b);
    TfrmRPG list(*b, reader);
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    list.OpenReportList();
    answers.file = path(QStringLiteral("first.txt"));
    list.findChild<QPushButton*>(QStringLiteral("btnTransferIn"))->click();
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'\n').toStdString();
    ASSERT_EQ(list.list()->recordCount(), 2);
    EXPECT_EQ(b->query(QStringLiteral("SELECT ID FROM P_RPG WHERE LastLevelSelect = 'Imported' "
                                      "AND Region_Id = 5 AND systemid = 7 AND RepNO IN (2, 55)"))
                  .size(),
              2);

    for (int number : {55, 2}) {
        SCOPED_TRACE(number);
        // Refused by the result grid until its designer saved it.
        standOn(list, number);
        answers.messages.clear();
        list.runCurrent();
        EXPECT_EQ(answers.messages, QStringList{importedReportText()});

        // The designer shows what the source's designer showed, and saves it.
        standOn(list, number);
        answers.messages.clear();
        const Opened after =
            openSaveAndClose(list, answers, shot(number == 55 ? "standard" : "advanced"));
        EXPECT_EQ(after.kind, before[number].kind);
        EXPECT_EQ(after.number, QString::number(number));
        EXPECT_EQ(after.title, before[number].title);
        EXPECT_EQ(after.signature, before[number].signature);
        ASSERT_EQ(after.grids.size(), before[number].grids.size());
        for (int g = 0; g < after.grids.size(); ++g)
            EXPECT_EQ(cellDifferences(after.grids[g], before[number].grids[g]).toStdString(), "")
                << "grid " << g;
        EXPECT_EQ(after.savedRepNo, number) << answers.messages.join(u'\n').toStdString();
        EXPECT_TRUE(
            answers.messages.last().contains(QStringLiteral("ذخيره سازي با موفقيت انجام شد")))
            << answers.messages.join(u'\n').toStdString();
        EXPECT_EQ(answers.maxOpenTransactions, 0);

        // Now it runs, with the rows the source gave.
        standOn(list, number);
        answers.messages.clear();
        const int windows = answers.resultWindows;
        list.runCurrent();
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'\n').toStdString();
        EXPECT_EQ(answers.resultWindows, windows + 1);
        EXPECT_EQ(answers.resultTexts, sourceResults[number]);
    }
    EXPECT_EQ(b->scalar(QStringLiteral("SELECT COUNT(*) FROM P_RPG WHERE LastLevelSelect = "
                                       "'Imported'"))
                  .toInt(),
              0);

    // Written again: the same file but for the keys of each database.
    writeThroughList(list, answers, path(QStringLiteral("second.txt")));
    const QByteArray second = fileBytes(path(QStringLiteral("second.txt")));
    const QList<QByteArray> want = linesWithoutKeys(first), got = linesWithoutKeys(second);
    EXPECT_EQ(got.size(), want.size());
    for (int i = 0; i < qMin(got.size(), want.size()); ++i)
        EXPECT_EQ(got[i], want[i])
            << "line " << i + 1 << " after " << want.value(i - 1).toStdString();
}
