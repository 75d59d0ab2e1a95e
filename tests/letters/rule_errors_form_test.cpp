/*
 * Exercises the list of sign rule errors on screen, on paper and as a workbook, using forty
 * generated errors. One form goes through all three: its navigator buttons are clicked, then it is
 * printed to a PDF whose text and word positions are read back, then it is exported to an xlsx
 * file whose strings are unpacked. The output files go to the test's temporary directory.
 */
#include "letters/sign_rule_errors_form.h"
#include "support/db_fixture.h"
#include "support/pdf_text.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// Numbers the errors from 1 to n in both texts, so finding number 40 in an output proves that the
// last row of the list reached it.
QList<letters::RuleError> someErrors(int n)
{
    QList<letters::RuleError> out;
    for (int i = 1; i <= n; ++i) {
        letters::RuleError e;
        e.orgName = QStringLiteral("دبستان %1").arg(i);
        e.message = QStringLiteral("ساعت ابلاغ بيش از نياز واحد است %1").arg(i);
        out << e;
    }
    return out;
}

// Removes the spaces from an expected text before it is looked up in the text of the PDF.
QString squeezed(QString s)
{
    return s.remove(u' ');
}

TEST(RuleErrorsForm, TheNavigatorMovesThroughALongListAndKeepsIt)
{
    letters::TFrmSignCheckRulesErr form(someErrors(40));
    form.show();
    using F = letters::TFrmSignCheckRulesErr;
    QTableWidget* g = form.grid();
    EXPECT_EQ(g->currentRow(), 0);
    // The row starts at 0 and the steps build on each other. Both ends are tried: Next on row 39
    // stays at 39, and Prior on row 0 stays at 0.
    const struct {
        F::NavButton button;
        int row;
    } steps[] = {{F::Next, 1},  {F::Next, 2},  {F::Prior, 1}, {F::Last, 39},
                 {F::Next, 39}, {F::First, 0}, {F::Prior, 0}};
    for (const auto& s : steps) {
        form.navButton(s.button)->click();
        EXPECT_EQ(g->currentRow(), s.row) << int(s.button);
    }

    const QString dir = rztest::testTempDir();
    const QString pdf = QDir(dir).filePath(QStringLiteral("rule_errors.pdf"));
    {
        // The writer lives in its own block because the PDF is complete only after it is
        // destroyed, and the file is read right afterwards.
        QPdfWriter writer(pdf);
        form.printTo(&writer);
    }
    const QString text = rztest::pdfText(pdf);
    EXPECT_TRUE(text.contains(squeezed(QStringLiteral("ساعت ابلاغ بيش از نياز واحد است 40"))))
        << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(squeezed(QStringLiteral("دبستان 1"))));
    // the printed table reads right to left: the units' title ("واحد سازماني", its meem) at the
    // right of the messages' ("پيغام خطا", its peh) on the titles' line; the page gives a glyph
    // a word
    const QList<rztest::PdfWord> words = rztest::pdfWords(pdf);
    const rztest::PdfWord* message = rztest::findPdfWord(words, QStringLiteral("پ"));
    ASSERT_NE(message, nullptr) << rztest::pdfRawText(pdf).toStdString();
    // The same letter can occur elsewhere on the page, so only one whose vertical centre lies
    // within 3 units of the other title's counts as being on the titles' line.
    const auto unit = std::find_if(words.begin(), words.end(), [message](const rztest::PdfWord& w) {
        return w.text == QStringLiteral("م") &&
               qAbs(w.box.center().y() - message->box.center().y()) < 3;
    });
    ASSERT_NE(unit, words.end());
    EXPECT_GT(unit->box.left(), message->box.right());

    const QString book = QDir(dir).filePath(QStringLiteral("rule_errors.xlsx"));
    form.exportTo(book);
    QProcess unzip;
    // An xlsx file is a zip archive that keeps its cell texts in sharedStrings.xml, and -p sends
    // that entry to standard output.
    unzip.start(QStandardPaths::findExecutable(QStringLiteral("unzip")),
                {QStringLiteral("-p"), book, QStringLiteral("xl/sharedStrings.xml")});
    unzip.waitForFinished(60000);
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    // Without an unzip program on the machine the texts cannot be read, and the check falls back
    // to the file having some content.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        EXPECT_TRUE(strings.contains(QStringLiteral("ساعت ابلاغ بيش از نياز واحد است 40")));
        EXPECT_TRUE(strings.contains(QStringLiteral("پيغام خطا")));
    } else {
        EXPECT_GT(QFile(book).size(), 0);
    }
    form.resize(640, 300);
    form.grab().save(QDir(dir).filePath(QStringLiteral("rule_errors.png")));
}

} // namespace
