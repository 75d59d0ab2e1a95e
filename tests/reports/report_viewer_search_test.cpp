/*
 * Types a Persian name into the report preview's find box key by key, as a user would with the
 * program's Persian layout active, and checks that the search succeeds without a message. The same
 * keystrokes run against two one-row reports that hold the name with Arabic or with Persian letter
 * forms, so the search has to treat both spellings as equal.
 */
#include "reports/report_layout.h"
#include "reports/report_viewer.h"
#include "support/db_fixture.h"
#include "support/modal_answers.h"
#include "widgets/keyboard_layout.h"

#include <QLineEdit>
#include <QTest>

using namespace rztest;
using namespace reports;

namespace
{

class ViewerSearchTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(ViewerSearchTest);

} // namespace

// A name typed through the program's layout is found in the preview, whichever kaf and yeh
// the report's rows hold.
TEST_P(ViewerSearchTest, ANameTypedThroughTheLayoutIsFound)
{
    platform::KeyMappingLayout keys;
    keys.activate(platform::KeyboardLanguage::Persian);
    for (const QString& sql : {QStringLiteral("SELECT 'كريمي زهرا' AS c1"),
                               QStringLiteral("SELECT 'کریمی زهرا' AS c1")}) {
        SCOPED_TRACE(sql.toStdString());
        ReportLayout layout = emptyReportLayout(QStringLiteral("فهرست"));
        LayoutElement value;
        value.kind = LayoutElementKind::Field;
        value.field = QStringLiteral("c1");
        value.width = 60;
        layout.detail.elements << value;
        layout.data.sql = sql;
        ReportViewer viewer(a(), layout, {});
        viewer.resize(1000, 700);
        viewer.show();
        ASSERT_TRUE(viewer.waitLoaded());
        auto* box = viewer.findChild<QLineEdit*>(QStringLiteral("txtFind"));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        // Under the active layout ; gives ك, v gives ر, d gives ي and l gives م, so the box holds
        // the Arabic forms in both rounds.
        QTest::keyClicks(box, QStringLiteral(";vdld")); // the keys of "كريمي"
        EXPECT_EQ(box->text(), QStringLiteral("كريمي"));
        ModalAnswers answers;
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(answers.messages(), QStringList()) << "found, no message";
    }
}
