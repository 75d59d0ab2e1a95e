// The letter number typed into the letter form's header grid keeps to its column with the
// trailing blank the stored number takes, and is saved whole on either backend.
#include "letter_main_window.h"

#include <QClipboard>
#include <QLineEdit>

using namespace rztest;

namespace
{

using LetterNumberEditTest = LetterMainWindowTest;

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterNumberEditTest);

TEST_P(LetterNumberEditTest, APastedLetterNumberKeepsToItsColumnAndIsSavedWhole)
{
    letters::TFrmSignification* form = openLetterForm();
    ASSERT_NE(form, nullptr);
    const auto [cell, id, grid] = editUnnumberedLetterNo(form);
    auto* editor = qobject_cast<QLineEdit*>(cell);
    ASSERT_NE(editor, nullptr);
    QApplication::clipboard()->setText(QString(10006, u'۵'));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->text().size(), 49);
    answerInTurn({});
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head WHERE id = ?"), {id})
            .toString(),
        QString(49, u'۵') + u' ');
}
