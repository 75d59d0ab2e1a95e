// Texts longer than their column, met through the windows: the letter wizard's letter number
// and the letter number manager's prefix and suffix keep to their columns as they are typed or
// pasted, and a longer text that reaches the write is refused, naming the field, with nothing
// written, on either backend.
#include "core/data_set.h"
#include "letters/letter_no_form.h"
#include "letters/sign_wizard_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "sign_wizard_window.h"
#include "support/modal_answers.h"
#include "widgets/lookup_combo.h"
#include "widgets/text_length_limit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace rztest;
using W = letters::TFrmSignificationWizard2;

namespace
{

class TextLengthWindowsTest : public SignWizardWindowTest
{
protected:
    // A text pasted into an edit with Ctrl+V, as a user pastes it.
    static void paste(QLineEdit* edit, const QString& text)
    {
        QApplication::clipboard()->setText(text);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
};
RZ_INSTANTIATE_DB_TEST(TextLengthWindowsTest);

// Runs `act` on each modal window that opens, once, until it returns false.
void onEachModal(std::function<bool(QWidget*)> act)
{
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [act, poll](int idle) {
        QWidget* m = QApplication::activeModalWidget();
        if (m && m->isVisible() && !m->property("rzSeen").toBool()) {
            m->setProperty("rzSeen", true);
            if (!act(m)) return;
            idle = 0;
        }
        if (idle < 1000) QTimer::singleShot(10, [poll, idle] { (*poll)(idle + 1); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(0); });
}

QString labelsOf(QWidget* w)
{
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty()) texts << l->text();
    return texts.join(u'|');
}

void clickButton(QWidget* w, const QString& nameOrCaption)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->objectName() == nameOrCaption || b->text() == nameOrCaption) {
            QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
            return;
        }
}

} // namespace

// The wizard's letter number: pasted or typed past its column it keeps 49 characters (the
// stored number takes a trailing blank in a column of 50); saved, it is stored whole with its
// blank; a longer number that reaches the save is refused naming "شماره نامه".
TEST_P(TextLengthWindowsTest, TheWizardsLetterNumberKeepsToItsColumn)
{
    a().exec(QStringLiteral("UPDATE al_parameters SET paramvalue = '0' WHERE paramname = "
                            "'CHECKSIGNIFICATION'"));
    W* wizard = openWizard(clerk());
    ASSERT_NE(wizard, nullptr);
    auto* number = wizard->findChild<QLineEdit*>(QStringLiteral("EdtLetterNo"));
    ASSERT_NE(number, nullptr);
    paste(number, QString(10006, u'۱'));
    EXPECT_EQ(number->text().size(), 49);
    number->end(false);
    QTest::keyClicks(number, QStringLiteral("23"));
    EXPECT_EQ(number->text().size(), 49);

    const auto [templateId, unit] = oneSectionTemplate();
    ASSERT_FALSE(templateId.isNull());
    ASSERT_FALSE(unit.isNull());
    struct Case {
        const char* what;
        QString letterNo;
        bool stored;
    };
    const Case cases[] = {
        {"a number of 50 set past the edit", QString(50, u'۲'), false},
        {"ten thousand characters set past the edit", QString(10006, u'۳'), false},
        {"the 49 typed", QString(49, u'۱'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a().exec(QStringLiteral("DELETE FROM b_significations_detail"));
        a().exec(QStringLiteral("DELETE FROM b_significations_head"));
        const qint64 person =
            a().scalar(QStringLiteral("SELECT MIN(f_cod) FROM p_master_1 WHERE f_mna = 1301"))
                .toLongLong();
        wizard->picker(W::Unit)->ChooseKey(unit);
        wizard->picker(W::Person)->ChooseKey(person);
        wizard->picker(W::Template)->ChooseKey(templateId);
        ASSERT_FALSE(wizard->rows().isEmpty());
        number->setText(c.letterNo);
        ModalAnswers replies(a());
        QTest::mouseClick(wizard->continueButton(), Qt::LeftButton);
        const QString all = replies.texts().join(u'\n');
        EXPECT_EQ(replies.maxOpenTransactions(), 0);
        if (c.stored) {
            EXPECT_TRUE(
                all.contains(QStringLiteral("ابلاغ جديد بر اساس نمونه انتخاب شده ثبت گرديد")))
                << all.toStdString();
            EXPECT_EQ(
                a().scalar(QStringLiteral("SELECT letterno FROM b_significations_head")).toString(),
                c.letterNo + u' ');
        } else {
            EXPECT_TRUE(all.contains(QStringLiteral("«شماره نامه»"))) << all.toStdString();
            EXPECT_TRUE(all.contains(QStringLiteral("50"))) << all.toStdString();
            EXPECT_FALSE(all.contains(QStringLiteral("value too long"))) << all.toStdString();
            EXPECT_FALSE(all.contains(QStringLiteral("ثبت گرديد"))) << all.toStdString();
            EXPECT_EQ(
                a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_head")).toInt(),
                0);
            EXPECT_EQ(
                a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_significations_detail")).toInt(),
                0);
        }
    }
}

// The letter number manager's prefix and suffix keep to their columns of 100 as they are
// pasted; a longer suffix that reaches the save is refused naming the field, nothing written.
TEST_P(TextLengthWindowsTest, TheNumberManagersPrefixAndSuffixKeepToTheirColumns)
{
    openMain(admin());
    QStringList boxes;
    int lengths[2] = {-1, -1};
    bool closed = false;
    int step = 0;
    onEachModal([&](QWidget* m) {
        if (auto* form = qobject_cast<letters::TFrmLetterNoMng*>(m)) {
            paste(form->edtPishnevis, QString(10006, u'پ'));
            paste(form->edtPasnevis, QString(150, u'س'));
            lengths[0] = int(form->edtPishnevis->text().size());
            lengths[1] = int(form->edtPasnevis->text().size());
            form->edtPasnevis->setText(QString(101, u'س'));
            clickButton(form, QStringLiteral("تاييد"));
            return true;
        }
        boxes << labelsOf(m);
        if (++step == 1) {
            // the refusal; then the manager is left with its cancel button
            clickButton(m, QStringLiteral("OK"));
            m->close();
            QTimer::singleShot(50, [&closed] {
                auto* form =
                    qobject_cast<letters::TFrmLetterNoMng*>(QApplication::activeModalWidget());
                if (form) {
                    form->btnCancel->click();
                    closed = true;
                }
            });
            return false;
        }
        return true;
    });
    const qint64 before =
        a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_letter_mng")).toLongLong();
    w->actions()->action(QStringLiteral("actLetterMng"))->trigger();
    EXPECT_TRUE(closed);
    EXPECT_EQ(lengths[0], 100);
    EXPECT_EQ(lengths[1], 100);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("«پس نويس»"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("100"))) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("value too long"))) << boxes[0].toStdString();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_letter_mng")).toLongLong(),
              before);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_letter_mng WHERE "
                                        "length(pasnevis) > 100"))
                  .toLongLong(),
              0);
}
