// The letter wizard's pickers opened from the main window at 1366x768 and worked by keys: a
// picker clicked open takes F11 to its search, and the row chosen there becomes its value.
#include "core/data_set.h"
#include "core/lookup_binding.h"
#include "letters/sign_wizard_form.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/search_pick.h"
#include "support/typing.h"
#include "widgets/lookup_combo.h"
#include "widgets/search_dialog.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

using namespace rztest;
using W = letters::TFrmSignificationWizard2;

namespace
{

class SignWizardKeysTest : public FreshMainWindowTest
{
};
RZ_INSTANTIATE_DB_TEST(SignWizardKeysTest);

// A key of the picker's list other than its value, from the list's far end.
QVariant anotherKey(TFarsiADODBLookupComboBox* picker)
{
    const DataSet* list = picker->binding()->listSource();
    const int key = list->fieldIndex(picker->binding()->keyField());
    for (int r = list->recordCount() - 1; r >= 0; --r)
        if (list->value(r, key).toString() != picker->KeyValue().toString())
            return list->value(r, key);
    return {};
}

} // namespace

// Each picker the user may change, clicked (its list opens) and then F11: the search opens over
// its list and the row picked there is the picker's value.
TEST_P(SignWizardKeysTest, F11OnAClickedPickerChoosesThroughTheSearch)
{
    struct Case {
        DemoUser who;
        W::Picker picker;
        const char* what;
    } const cases[] = {
        {DemoUser::Admin, W::Year, "admin, year"},
        {DemoUser::Admin, W::Region, "admin, region"},
        {DemoUser::Admin, W::Unit, "admin, unit"},
        {DemoUser::Admin, W::Person, "admin, person"},
        {DemoUser::Admin, W::Template, "admin, template"},
        {DemoUser::Clerk, W::Year, "clerk, year"},
        {DemoUser::Clerk, W::Unit, "clerk, unit"},
        {DemoUser::Clerk, W::Person, "clerk, person"},
        {DemoUser::Clerk, W::Template, "clerk, template"},
    };
    for (const DemoUser who : {DemoUser::Admin, DemoUser::Clerk}) {
        auto w = shownMainWindow(who);
        W* wizard = openedBy<W>(*w, QStringLiteral("ActSignWizard"));
        ASSERT_NE(wizard, nullptr);
        for (const Case& c : cases) {
            if (c.who != who) continue;
            SCOPED_TRACE(c.what);
            TFarsiADODBLookupComboBox* picker = wizard->picker(c.picker);
            ASSERT_TRUE(picker->isVisible());
            ASSERT_TRUE(picker->isEnabled());
            const QVariant wanted = anotherKey(picker);
            ASSERT_TRUE(wanted.isValid());
            const QString keyField = picker->binding()->keyField();
            bool searched = false;
            onModal<TFarsiSearchDLG>([&searched, keyField, wanted](TFarsiSearchDLG* d) {
                searched = true;
                pickSearchRow(d, keyField, wanted);
            });
            // the user clicks on the picker's text, then presses F11
            QRect text = picker->rect();
            text.setLeft(picker->searchButton()->geometry().right() + 1);
            QTest::mouseClick(picker, Qt::LeftButton, {}, text.center());
            QTest::qWait(20);
            QTest::keyClick(keyTarget(), Qt::Key_F11);
            QTest::qWait(20);
            EXPECT_TRUE(searched);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_EQ(picker->KeyValue().toString(), wanted.toString());
            EXPECT_EQ(picker->currentText(), picker->shownText());
            if (!searched) {
                // the search did not open: close what stands open so the next case starts clean
                if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
                QTest::qWait(40);
            }
        }
        w.reset();
    }
}
