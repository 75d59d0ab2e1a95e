/*
 * Drives the import layout editor, the map editor and the formula builder on the demo database,
 * partly through widgets and partly through the forms' data sets, then checks what the forms show
 * and what the tables hold. The fixture supplies an administrator's session; tests of narrower
 * rights change it or pass another one before they build a form. The two editors live on the
 * stack, so their delete-on-close attribute is cleared: closing one would otherwise delete an
 * object that was never allocated with new. Message boxes are answered by handlers that have to be
 * set before the step that opens the box.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "exchange/files/import_fields.h"
#include "exchange/files/import_formula_form.h"
#include "exchange/files/import_map_form.h"
#include "exchange/files/import_schema_form.h"
#include "exchange/files/import_schema_logic.h"
#include "expr/expression_parser.h"
#include "server/demo/demo_data_import.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/modal_answer.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

using namespace exchange;

namespace
{

// Adds a signed-in administrator to the demo database. A test that needs fewer rights changes `s`
// before it builds its form.
class ImportEditorsTest : public rztest::DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        s.UserId = 1;
        s.UserCode = QStringLiteral("admin");
        s.IsAdmin = true;
    }
    // Saves a picture of the widget only when the environment variable names a folder. The name is
    // given without its extension.
    void shoot(QWidget& w, const char* name)
    {
        const QString dir = QString::fromLocal8Bit(qgetenv("REZ_SCREENSHOT_DIR"));
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }
    // Processes events until the condition holds or three seconds pass.
    static bool waitFor(const std::function<bool()>& condition)
    {
        // At most 300 rounds of 10 ms. The condition is tested before each wait, so one that
        // already holds costs no time, and qWait runs the event loop so that queued work can
        // happen meanwhile.
        for (int i = 0; i < 300 && !condition(); ++i)
            QTest::qWait(10);
        // Tested once more, so that a condition met during the last wait still counts.
        return condition();
    }
    // Returns the first value of a query as an int. Despite its name it is also used to read a
    // single id or type, not just COUNT results.
    int count(const QString& sql, const QVariantList& p = {}) { return a().scalar(sql, p).toInt(); }
    foundation::Session s;
};
RZ_INSTANTIATE_DB_TEST(ImportEditorsTest);

} // namespace

TEST_P(ImportEditorsTest, LayoutEditorShowsTheDemoLayout)
{
    TImportSchemaFrm form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenSchemas();
    form.show();
    // The personnel import layout, then the demo's two export layouts.
    ASSERT_EQ(form.QSchemas->recordCount(), 3);
    EXPECT_EQ(form.edName->text(), QStringLiteral("مشخصات پرسنل (فايل DAT)"));
    EXPECT_EQ(form.lblLength->text(), QStringLiteral("طول رکورد : 95"));
    EXPECT_EQ(form.QFields->recordCount(), 11);
    EXPECT_TRUE(form.rbImport->isChecked());
    // Import layouts offer 9 file types and export layouts 12, so the length of this list shows
    // which kind the form is set to.
    EXPECT_EQ(form.cmbFileType->count(), 9);
    EXPECT_TRUE(form.cmbDbType->isVisible());
    // The first field: a long of the database's LongInt type, no conversion check.
    EXPECT_EQ(form.cmbFileType->currentText(), QStringLiteral("long"));
    EXPECT_EQ(form.cmbDbType->currentText(), QStringLiteral("LongInt"));
    EXPECT_FALSE(form.chkConvert->isVisible());
    EXPECT_FALSE(form.pages->isTabVisible(2));
    // moveTo counts from zero, so this is the second field; the widgets have to follow the data
    // set's current row.
    form.QFields->moveTo(1); // a name: Iran System text
    EXPECT_TRUE(form.chkConvert->isVisible());
    EXPECT_TRUE(form.chkConvert->isChecked());
    // The formula tab appears with packed fields only: it was hidden on the first field, a long,
    // and is there now.
    form.QFields->moveTo(5); // the packed certificate number
    EXPECT_EQ(form.cmbFileType->currentText(), QStringLiteral("packed datatype"));
    EXPECT_TRUE(form.pages->isTabVisible(2));
    EXPECT_EQ(form.memFormula->toPlainText(), QStringLiteral("ConvertHalfDigit(InputStr, '3')"));
    form.pages->setCurrentIndex(0);
    shoot(form, "import_schema_form");

    // Choosing export switches the captions at once.
    form.rbExport->click();
    EXPECT_EQ(form.cmbFileType->count(), 12);
    EXPECT_FALSE(form.cmbDbType->isVisible());
    EXPECT_TRUE(form.memWeakQuery->isVisible());
    // The click on export only began an edit of the layout row. Cancelling has to restore the
    // radio button and also the type list that depended on it.
    form.QSchemas->cancel();
    EXPECT_TRUE(form.rbImport->isChecked());
    EXPECT_EQ(form.cmbFileType->count(), 9);
}

TEST_P(ImportEditorsTest, NewFieldsTakeTheNextSeqAndPackedFieldsNeedAFormula)
{
    TImportSchemaFrm form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenSchemas();
    form.QFields->moveTo(6); // seq 7
    ASSERT_EQ(form.QFields->value(QStringLiteral("seq")).toInt(), 7);
    // The new field is numbered after the current one and not at the end: from seq 7 it gets 8,
    // although the layout already has 11 fields. It also starts with a length of 1.
    form.QFields->insert();
    EXPECT_EQ(form.QFields->value(QStringLiteral("seq")).toInt(), 8);
    EXPECT_EQ(form.QFields->value(QStringLiteral("length")).toInt(), 1);
    form.QFields->set(QStringLiteral("name"), QStringLiteral("ماه تولد"));
    form.QFields->set(QStringLiteral("ex_datatype"), int(exPacked));
    try {
        form.QFields->post();
        ADD_FAILURE() << "a packed field without a formula was saved";
    } catch (const Abort& e) {
        // A refused post leaves the new row open with the values entered so far, so adding the
        // formula and posting again is enough.
        EXPECT_EQ(e.message(), QStringLiteral("براي فيلدهاي فشرده بايد فرمول فشرده سازي ثبت شود"));
    }
    form.QFields->set(QStringLiteral("formula"), QStringLiteral("ByteVal(InputStr, '1')"));
    form.QFields->post();
    const qint64 id = form.QFields->value(QStringLiteral("id")).toLongLong();
    EXPECT_GT(id, 11);
    // The layout id was not set by the test; the form fills it in from the current layout. The
    // database type checked next is filled in the same way.
    EXPECT_EQ(
        count(QStringLiteral("SELECT schema_id FROM al_import_schema_fields WHERE id = ?"), {id}),
        server::kDemoPersonnelSchemaId);
    EXPECT_EQ(
        count(QStringLiteral("SELECT in_datatype FROM al_import_schema_fields WHERE id = ?"), {id}),
        2);
    // The record length follows the saved fields: 95 before, plus the new field's default length
    // of 1.
    EXPECT_EQ(form.lblLength->text(), QStringLiteral("طول رکورد : 96"));

    // A new layout is an import layout with an id of its sequence; as an export layout it
    // takes a packed field without a formula.
    form.QSchemas->insert();
    EXPECT_EQ(form.QSchemas->value(QStringLiteral("import_export")).toInt(), kImportLayout);
    form.QSchemas->set(QStringLiteral("name"), QStringLiteral("خروجي آزمايشي"));
    form.rbExport->click();
    form.QSchemas->post();
    const qint64 layout = form.QSchemas->value(QStringLiteral("id")).toLongLong();
    EXPECT_GT(layout, server::kDemoPersonnelSchemaId);
    // The field list follows the current layout, so it is empty right after the new layout is
    // saved, and the length caption shows no number.
    EXPECT_EQ(form.QFields->recordCount(), 0);
    EXPECT_EQ(form.lblLength->text(), QStringLiteral("طول رکورد : "));
    form.QFields->insert();
    EXPECT_EQ(form.QFields->value(QStringLiteral("seq")).toInt(), 1);
    form.QFields->set(QStringLiteral("name"), QStringLiteral("f"));
    // The same packed type without a formula was refused above. It is accepted here because the
    // rule holds for import layouts, where the formula unpacks the bytes, and this layout is for
    // export.
    form.QFields->set(QStringLiteral("ex_datatype"), int(exPacked));
    form.QFields->post();
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM al_import_schema_fields WHERE schema_id = ?"),
              {layout}),
        1);
}

TEST_P(ImportEditorsTest, LayoutCopiedToASpreadsheet)
{
    const platform::XlsxTable sheet = layoutSheet(a(), server::kDemoPersonnelSchemaId);
    ASSERT_EQ(sheet.rows.size(), 11);
    // The four columns are the field's name, its length, its type in the file and its type in the
    // database, as the row checked next shows.
    EXPECT_EQ(sheet.titles.size(), 4);
    EXPECT_EQ(sheet.rows[1], (QVariantList{QStringLiteral("نام"), 20, QStringLiteral("string"),
                                           QStringLiteral("char")}));
    EXPECT_EQ(sheet.rows[5][3].toString(), QStringLiteral("packed datatype"));

    TImportSchemaFrm form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    QTemporaryDir dir;
    // The workbook goes to a temporary folder, and the hook below records its path instead of
    // starting a program to open it. Both have to be set before the button is clicked.
    form.spreadsheetFolder = dir.path();
    QString opened;
    form.openFile = [&](const QString& path) { opened = path; };
    form.OpenSchemas();
    QTest::mouseClick(form.btnExcel, Qt::LeftButton);
    ASSERT_FALSE(opened.isEmpty());
    // A rough check that a real workbook was written and not an empty file.
    EXPECT_GT(QFileInfo(opened).size(), 1000);
    EXPECT_TRUE(opened.endsWith(QStringLiteral(".xlsx")));
}

TEST_P(ImportEditorsTest, OnlyTheAdminChangesLayouts)
{
    // The session is turned into a clerk's before either form is built.
    s.IsAdmin = false;
    s.UserId = rztest::demo::kClerk;
    s.UserCode = QStringLiteral("karbar1");
    TImportSchemaFrm form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenSchemas();
    // The form has to be shown first: a button on a form that isn't on screen reports itself as
    // not visible, and the checks below would then prove nothing.
    form.show();
    EXPECT_FALSE(form.navSchemas->button(DataNavigator::Insert)->isVisible());
    EXPECT_FALSE(form.navFields->button(DataNavigator::Delete)->isVisible());
    EXPECT_FALSE(form.edName->isEnabled());
    EXPECT_FALSE(form.btnFormula->isEnabled());
    EXPECT_TRUE(form.gridFields->isReadOnly());
    // The data set refuses the change by itself, so the rule doesn't depend on the widgets being
    // disabled.
    EXPECT_THROW(form.QFields->set(QStringLiteral("name"), QStringLiteral("x")), Abort);

    TimportMapFrm maps(a(), s);
    maps.setAttribute(Qt::WA_DeleteOnClose, false);
    maps.OpenImportMaps();
    maps.show();
    EXPECT_FALSE(maps.navMaps->button(DataNavigator::Insert)->isVisible());
    EXPECT_FALSE(maps.keyPage->isEnabled());
    EXPECT_TRUE(maps.gridPairs->isReadOnly());
}

TEST_P(ImportEditorsTest, MapEditorPairsColumnsByTitle)
{
    TimportMapFrm form(a(), s);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.OpenImportMaps();
    form.show();
    QApplication::processEvents();
    ASSERT_EQ(form.QMaps->recordCount(), 3);
    EXPECT_EQ(form.QMaps->text(QStringLiteral("schema_name")),
              QStringLiteral("مشخصات پرسنل (فايل DAT)"));
    EXPECT_EQ(form.QMaps->text(QStringLiteral("table_title")), QStringLiteral("مشخصات پرسنل"));
    EXPECT_EQ(form.QMapFields->recordCount(), 11);
    EXPECT_TRUE(form.rbImportType[2]->isChecked());
    EXPECT_EQ(form.cmbMaster[0]->currentText(), QStringLiteral("كد پرسنلي"));
    EXPECT_EQ(form.QMapFields->text(QStringLiteral("field_title")), QStringLiteral("كد پرسنلي"));
    EXPECT_EQ(form.QMapFields->text(QStringLiteral("schema_field_name")),
              QStringLiteral("كد پرسنلي"));
    form.pages->setCurrentIndex(1);
    shoot(form, "import_map_form_keys");
    form.pages->setCurrentIndex(0);
    shoot(form, "import_map_form");

    const qint64 table =
        a().scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = 'p_master_1'"))
            .toLongLong();
    // The expected number of pairings is taken from the dictionary, so it stays right when the
    // demo table gains a column.
    const int columns =
        count(QStringLiteral("SELECT COUNT(*) FROM al_fields WHERE table_id = ?"), {table});

    // A new map: No leaves it without pairings.
    form.QMaps->insert();
    form.QMaps->set(QStringLiteral("name"), QStringLiteral("نگاشت دوم"));
    form.QMaps->set(QStringLiteral("schema_id"), server::kDemoPersonnelSchemaId);
    form.QMaps->set(QStringLiteral("table_id"), table);
    bool asked = false;
    // Set before the post because saving a new map brings up the question about pairing its
    // columns. Escape answers No.
    answerNextModal([&](QWidget* box) {
        asked = box->findChildren<QLabel*>().size() > 0;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    form.QMaps->post();
    const qint64 second = form.QMaps->value(QStringLiteral("id")).toLongLong();
    EXPECT_EQ(form.QMaps->state(), DataSetState::Browse);
    // The question may come only after post() has returned, so the test runs the event loop until
    // it has been seen. The short wait that follows lets the answer take effect before the rows
    // are counted.
    EXPECT_TRUE(waitFor([&] { return asked; }));
    QTest::qWait(50);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_import_map_fields WHERE map_id = ?"),
                    {second}),
              0);

    // Back on it the question comes again; Yes pairs every column, by title where one matches.
    ASSERT_TRUE(form.QMaps->locate(QStringLiteral("id"), server::kDemoPersonnelMapId));
    QApplication::processEvents();
    EXPECT_EQ(form.QMapFields->recordCount(), 11);
    QString question;
    // Collects the question's text for the check below, then agrees by clicking the button with
    // the Yes caption.
    answerNextModal([&](QWidget* box) {
        for (QLabel* l : box->findChildren<QLabel*>())
            question += l->text();
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text().remove(u'&') == QStringLiteral("بلي")) b->click();
    });
    // Moving back to a map that has no pairings brings the question up again, without any edit or
    // post.
    ASSERT_TRUE(form.QMaps->locate(QStringLiteral("id"), second));
    EXPECT_TRUE(waitFor([&] { return form.QMapFields->recordCount() == columns; }));
    EXPECT_EQ(question,
              QStringLiteral("مي خواهيد تمام فيلدهاي جدول انتخاب شده اتوماتيک درج شوند؟"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_import_map_fields WHERE map_id = ?"),
                    {second}),
              columns);
    // Columns without a matching title get a row too, with a null layout field. Ten of the
    // layout's 11 fields find a column of the same title; the one left over is the region field
    // checked next.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_import_map_fields WHERE map_id = ? AND "
                                   "schema_field_id IS NOT NULL"),
                    {second}),
              10);
    // The region column is titled "منطقه", the layout's field "كد منطقه": no pairing.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM al_import_map_fields f JOIN al_fields c "
                             "ON c.id = f.field_id WHERE f.map_id = ? AND c.field_name = 'f_mna' "
                             "AND f.schema_field_id IS NULL"),
              {second}),
        1);
    // The birth date column was paired by its title with the layout field of id 8.
    EXPECT_EQ(count(QStringLiteral(
                        "SELECT f.schema_field_id FROM al_import_map_fields f JOIN al_fields c "
                        "ON c.id = f.field_id WHERE f.map_id = ? AND c.field_name = 'f_bdt'"),
                    {second}),
              8);
}

TEST_P(ImportEditorsTest, FormulaBuilderInsertsPiecesAtTheCaret)
{
    TImportSchemaFormulaFrm dialog;
    dialog.OpenSchemaFormula(QStringLiteral("1"));
    // A piece is inserted with a blank on each side, and at the end of the text here: "1" becomes
    // "1 + " with a trailing blank.
    dialog.InsertAtCaret(QStringLiteral("+"));
    EXPECT_EQ(dialog.formulaText(), QStringLiteral("1 + "));
    QTreeWidgetItem* group = dialog.treePieces->topLevelItem(0);
    ASSERT_EQ(group->childCount(), 6);
    emit dialog.treePieces->itemDoubleClicked(group, 0); // a group inserts nothing
    EXPECT_EQ(dialog.formulaText(), QStringLiteral("1 + "));
    // The sixth piece brings its own leading blank after the one already there, which is why the
    // expected text has two blanks behind the plus sign.
    emit dialog.treePieces->itemDoubleClicked(group->child(5), 0);
    EXPECT_EQ(dialog.formulaText(), QStringLiteral("1 +  ConvertHalfDigit(InputStr,'1') "));
    EXPECT_GT(dialog.lstFunctions->count(), 10);
    dialog.resize(640, 420);
    shoot(dialog, "import_formula_form");

    // Every piece over InputStr compiles and reads a packed byte.
    QByteArray input("\x25\x80", 2);
    for (const FormulaPiece& p : formulaPieces()) {
        // Pieces that don't start their arguments with InputStr can't be evaluated with this one
        // variable, so they are passed over.
        if (!p.text.contains(QStringLiteral("(InputStr"))) continue;
        TExpressionParser parser;
        // The variable is handed over by address, so `input` has to outlive the parser that reads
        // it.
        parser.AddStringVariable(QStringLiteral("InputStr"), &input);
        EXPECT_NO_THROW(parser.EvaluateAsText(parser.CompileExpression(p.text)))
            << p.text.toStdString();
    }
    // Inserting at position 2 of "abcd" puts three characters, blank X blank, between "ab" and
    // "cd". The caret moves from 2 to 2 + 3 = 5, just behind the piece, so that the next one
    // follows it.
    int caret = 2;
    EXPECT_EQ(insertAtCaret(QStringLiteral("abcd"), caret, QStringLiteral("X")),
              QStringLiteral("ab X cd"));
    EXPECT_EQ(caret, 5);
}

// The map editor offers only the tables the user's imports may write: never the dictionary or
// the security tables, shared lists only to a user of every region.
TEST_P(ImportEditorsTest, MapEditorOffersOnlyTablesTheUsersImportsMayWrite)
{
    // A clerk's session moved to region 1302. The region is kept both as a number and as text, so
    // the two are changed together.
    foundation::Session region = rztest::demoSession(rztest::DemoUser::Clerk);
    region.RegionId = 1302;
    region.RegionIdText = QStringLiteral("1302");
    struct Case {
        const char* who;
        const foundation::Session* session;
        bool sharedLists;
    };
    const Case cases[] = {{"administrator", &s, true}, {"region 1302", &region, false}};
    for (const Case& c : cases) {
        // Adds the session's name to failures inside the loop, since both rounds run the same
        // checks.
        SCOPED_TRACE(c.who);
        TimportMapFrm form(a(), *c.session);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.OpenImportMaps();
        form.show();
        QApplication::processEvents();
        auto* tables = form.findChild<QComboBox*>(QStringLiteral("cmbTable"));
        ASSERT_NE(tables, nullptr);
        // The list's items carry the dictionary id of their table, so a table is looked up by id
        // and not by its displayed title.
        const auto offered = [&](const char* table) {
            const QVariant id =
                a().scalar(QStringLiteral("SELECT id FROM al_tables WHERE table_name = ?"),
                           {QLatin1String(table)});
            return tables->findData(id.toLongLong()) >= 0;
        };
        EXPECT_TRUE(offered("p_master_1"));
        EXPECT_TRUE(offered("p_master_1_mad"));
        // These tables are withheld from the administrator as well; only the shared list checked
        // after them depends on the session.
        for (const char* table : {"al_tables", "al_fields", "al_users", "al_usersroles",
                                  "al_rolesunits", "al_parameters", "al_seqs"})
            EXPECT_FALSE(offered(table)) << table;
        EXPECT_EQ(offered("b_cities"), c.sharedLists);
    }
}
