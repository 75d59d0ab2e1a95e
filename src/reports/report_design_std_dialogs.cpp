// The shared designer dialogs as the standard designer opens them.
#include "core/session.h"
#include "db/connection.h"
#include "db/rows.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_std_form.h"
#include "reports/report_formula_dialog.h"
#include "reports/report_region.h"
#include "reports/report_relations_dialog.h"
#include "reports/report_table_contents_dialog.h"

#include <QLabel>
#include <QListWidget>

namespace reports
{

// Runs the standard designer's modal dialogs for formulas, table contents and relations, and
// carries accepted results back into its grids. The file list is read afresh through fileList(),
// and the selected list row picks the file to work on. A cancelled dialog leaves the grids as they
// were. A relation chosen from the file list first adds the second file through addFileEntry and
// then fills a relation row, while one chosen from a condition grid fills only the second side of
// that condition.
void TfrmRpgDetails2::openFormula()
{
    ReportDesignGrid* g = stgFieldList;
    const int r = g->row();
    const QString kind = g->cell(r, fKind).trimmed();
    QStringList titles, sqlNames;
    if (kind == QLatin1String("1")) {
        for (int i = 1; i < g->rowCount(); ++i) {
            // Kind "1" may use only numbered rows of type "N" with a blank kind, so a computed
            // column never offers itself or another computed column as an operand.
            if (g->cell(i, fSerial).trimmed().isEmpty() || !g->cell(i, fKind).trimmed().isEmpty() ||
                g->cell(i, fType).trimmed() != QLatin1String("N"))
                continue;
            // The grid keeps the field's title, so its SQL name is looked up by id.
            const QString name =
                a.scalar(QStringLiteral("SELECT field_name FROM v_al_fields WHERE id = ?"),
                         {g->cell(i, fFieldId).toLongLong()})
                    .toString();
            const QString alias = g->cell(i, fFile).trimmed();
            titles << alias + QStringLiteral(".[") + g->cell(i, fTitle) + u']';
            sqlNames << alias + QStringLiteral(".[") + name + u']';
        }
    } else if (kind == QLatin1String("-2")) {
        // Kind "-2" offers the fields of all chosen files, whether or not they are columns of the
        // report, and without a type test.
        const DesignFiles f = fileList();
        for (int i = 0; i < f.count(); ++i) {
            const db::Rows rows = a.query(QStringLiteral("SELECT field_name, field_title FROM "
                                                         "v_al_fields WHERE table_id = ? ORDER BY "
                                                         "id"),
                                          {f.tableId[i].toLongLong()});
            for (int k = 0; k < rows.size(); ++k) {
                titles << f.alias[i] + QStringLiteral(".[") + rows.value(k, 1).toString() + u']';
                sqlNames << f.alias[i] + QStringLiteral(".[") + rows.value(k, 0).toString() + u']';
            }
        }
        if (titles.isEmpty()) return;
    } else {
        return;
    }
    TFrmRepFormula dlg(this);
    // Both lists must stay parallel: entry i names one field twice. Alias "[A]" with title T and
    // name F gives "[A].[T]" and "[A].[F]".
    dlg.setFields(titles, sqlNames);
    dlg.setFormula(g->cell(r, fFormula));
    dlg.exec();
    if (!dlg.accepted()) return;
    // The readable and the SQL form are stored together so that they describe the same formula.
    g->setCell(r, fFormula, dlg.formula());
    g->setCell(r, fSqlFormula, dlg.sqlFormula());
    lblCalculate->setText(dlg.formula());
}

void TfrmRpgDetails2::showContents()
{
    const DesignFiles f = fileList();
    const int at = lbxInputFile->currentRow();
    // currentRow() is -1 when nothing is selected.
    if (at < 0 || at >= f.count()) return;
    TfrmShowContentTables dlg(a, s, this);
    dlg.setTable(f.tableId[at].toInt(), QStringLiteral("محتويات پرونده  ") + f.alias[at]);
    dlg.exec();
}

// A null grid means the call comes from the file list; otherwise g is a condition grid and its
// current row is completed.
void TfrmRpgDetails2::openRelations(ReportDesignGrid* g)
{
    TfrmRptShowRelations dlg(a, this);
    dlg.setHiddenFile(hiddenFileFor(s));
    if (!g) {
        const DesignFiles f = fileList();
        const int at = lbxInputFile->currentRow();
        if (at < 0 || at >= f.count()) return;
        dlg.setInputs(f.tableId[at].toInt(), SystemId, 0);
        dlg.exec();
        if (!dlg.accepted()) return;
        // The relation names the files by their aliases, so that it stays complete when a
        // table occurs twice.
        const QString first = f.alias[at];
        // The new file must be added first, because its alias exists only afterwards. It is
        // appended, so last() finds it, numbered if the table was already registered.
        addFileEntry(dlg.value(QStringLiteral("کد2")), dlg.value(QStringLiteral("جدول2")));
        const QString second = fileList().alias.last();
        DesignRows rel(relationGridHeader());
        rel.rows = stgRelation->allRows();
        // A grid with only its header gets one blank row, so row becomes 1 and is filled directly.
        if (rel.rowCount() < 2) rel.rows << DesignRows::blankRow();
        int row = rel.rowCount() - 1;
        if (!rel.trimmed(row, rFile1).isEmpty() || !rel.trimmed(row, rField1).isEmpty()) {
            row = InsertRowAfter(rel, row);
            if (row < 0) return;
        }
        rel.setCell(row, rFile1, first);
        rel.setCell(row, rField1, dlg.value(QStringLiteral("فيلد1")));
        rel.setCell(row, rTable1Id, dlg.value(QStringLiteral("کد1")));
        rel.setCell(row, rField1Id, dlg.value(QStringLiteral("شناسه1")));
        rel.setCell(row, rFile2, second);
        rel.setCell(row, rField2, dlg.value(QStringLiteral("فيلد2")));
        rel.setCell(row, rTable2Id, dlg.value(QStringLiteral("کد2")));
        rel.setCell(row, rField2Id, dlg.value(QStringLiteral("شناسه2")));
        stgRelation->setAllRows(rel.rows);
        return;
    }
    const int r = g->row();
    const QVariant table = a.scalar(QStringLiteral("SELECT table_id FROM v_al_fields WHERE id = ?"),
                                    {g->cell(r, cFieldId).toLongLong()});
    // A blank field id converts to 0; without a matching field there is no table to start from.
    if (table.isNull()) return;
    dlg.setInputs(table.toInt(), SystemId, g->cell(r, cFieldId).toInt());
    dlg.exec();
    if (!dlg.accepted()) return;
    g->setCell(r, cTable2, QLatin1Char('[') + dlg.value(QStringLiteral("جدول2")) + u']');
    g->setCell(r, cField2, dlg.value(QStringLiteral("فيلد2")));
    g->setCell(r, cTable2Id, dlg.value(QStringLiteral("کد2")));
    g->setCell(r, cField2Id, dlg.value(QStringLiteral("شناسه2")));
}

// fileList() gives a separate list, so showFileList must put the extended one back; m_aliases is
// changed directly. With three files afterwards, row 2 is selected.
void TfrmRpgDetails2::addFileEntry(const QString& tableId, const QString& title)
{
    DesignFiles files = fileList();
    addDesignFile(files, m_aliases, tableId, title);
    showFileList(files);
    lbxInputFile->setCurrentRow(files.count() - 1);
}

} // namespace reports
