// Keys and pickers of the standard designer's areas.
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/rows.h"
#include "platform/jalali.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_std_form.h"
#include "reports/report_region.h"
#include "reports/report_value_pick.h"
#include "widgets/persian_dialogs.h"
#include "widgets/search_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>

namespace reports
{

namespace
{

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both have to be
// listed for the two keys to act alike.
bool isEnterOrSpace(const QKeyEvent* k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space;
}

// Qt sets KeypadModifier on keys of the numeric pad. It is masked out first, otherwise the keypad
// Enter would not count as a key without modifiers.
bool plain(const QKeyEvent* k)
{
    return (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The comparison is exact, so Ctrl+Shift with a key does not pass; only Ctrl alone, with or
// without the keypad flag, does.
bool ctrl(const QKeyEvent* k)
{
    return (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// These names must match the column aliases of the SELECTs in filesUnion, pickFields and
// pickSecondField, and the captions below follow the same order.
const QStringList kFieldPickColumns{QStringLiteral("id"), QStringLiteral("field_title"),
                                    QStringLiteral("table_id"), QStringLiteral("table_title")};
const QStringList kFieldPickCaptions{QStringLiteral("کد"), QStringLiteral("عنوان"),
                                     QStringLiteral("کد پرونده"), QStringLiteral("عنوان پرونده")};

// Reads title, type, master field and table of one field. The result set is stored in the caller's
// `keep`, and each caller holds it in scope while it reads the row. The inner join gives a row
// only when the field's table is in the view too.
db::Row fieldRow(db::Connection& a, const QString& id, db::Rows& keep)
{
    keep = a.query(QStringLiteral("SELECT v_al_fields.field_title, v_al_fields.datatype, "
                                  "v_al_fields.masterfield, v_al_fields.table_id, "
                                  "VW_al_tables_Forms.table_title FROM v_al_fields INNER JOIN "
                                  "VW_al_tables_Forms ON VW_al_tables_Forms.id = "
                                  "v_al_fields.table_id WHERE v_al_fields.id = ?"),
                   {id.toLongLong()});
    return keep[0];
}

} // namespace

// Runs the query in a one-row search dialog. With `row` given, the query is run a second time to
// get all columns of the choice, because the dialog hands back only the key.
QString TfrmRpgDetails2::pick(const QString& sql, const QVariantList& params,
                              const QString& display, const QString& key, const QStringList& fields,
                              const QStringList& captions, const QString& preset, QVariantMap* row)
{
    DataSet source(a, sql, params);
    source.open();
    TFarsiSearchDLG dlg(this);
    dlg.ShowPickList(&source, display, key, fields, captions, nullptr, 1, preset);
    // A real key "0" (the operator "مساوي", a code 0 of a coded field) was picked when the
    // dialog took a row; "0" alone is the dialog's "nothing".
    const QString chosen = dlg.SelectedKey.trimmed();
    // SelectedKeys tells whether a row was really taken, so a key "0" with a non-empty list is
    // returned as a choice while "0" with an empty list ends here.
    if (chosen.isEmpty() || dlg.SelectedKeys.isEmpty()) return QString();
    if (row) {
        // Keys are compared as text and the first match wins. The map is filled under the query's
        // own column names and stays untouched when no row matches.
        const db::Rows rows = a.query(sql, params);
        const int k = rows.columnIndex(key);
        for (int i = 0; i < rows.size(); ++i)
            if (rows.value(i, k).toString() == chosen) {
                for (int c = 0; c < rows.columns.size(); ++c)
                    row->insert(rows.columns[c], rows.value(i, c));
                break;
            }
    }
    return chosen;
}

// The fields of every file (or all but one), the alias and table id bound.
QString TfrmRpgDetails2::filesUnion(const QString& fieldsOf, QVariantList* params,
                                    int skipFile) const
{
    // Builds one SELECT per file and adds three parameters for each in placeholder order: table id
    // as text, alias, table id as number. With two files and skipFile 0 the result is one SELECT
    // and three parameters. The text is empty when no file is left, which callers must test before
    // running it. `fieldsOf` is inserted right after the datatype column, so it has to bring its
    // own leading comma.
    const DesignFiles f = fileList();
    QStringList parts;
    for (int i = 0; i < f.count(); ++i) {
        if (i == skipFile) continue;
        parts << QStringLiteral("SELECT v_al_fields.id AS id, v_al_fields.field_title AS "
                                "field_title, CAST(? AS VARCHAR(20)) AS table_id, CAST(? AS "
                                "VARCHAR(100)) AS table_title, v_al_fields.datatype AS datatype%1 "
                                "FROM v_al_fields WHERE table_id = ?")
                     .arg(fieldsOf);
        *params << f.tableId[i] << f.alias[i] << f.tableId[i].toLongLong();
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

// ---- files ----

void TfrmRpgDetails2::addFile(const QString& tableId, const QString& title)
{
    // Works on copies of the file list and the relation rows and writes them back to the widgets
    // afterwards. The alias register is the member itself, so an alias taken here stays known for
    // the next file.
    DesignFiles files = fileList();
    addDesignFile(files, m_aliases, tableId, title);
    DesignRows rel(relationGridHeader());
    rel.rows = stgRelation->allRows();
    // Row 0 is the header, so a count below 2 means there is no data row yet; a blank one is added
    // before the rules work on the list.
    if (rel.rowCount() < 2) rel.rows << DesignRows::blankRow();
    // A relation needs two files, so the first file skips this step. The grid is rewritten only
    // when a relation was really added.
    if (files.count() >= 2 && addAutomaticRelation(a, files, rel))
        stgRelation->setAllRows(rel.rows);
    showFileList(files);
    lbxInputFile->setCurrentRow(files.count() - 1);
    lbxInputFile->setFocus();
}

// Enter on a file replaces it, and Enter on the blank last line adds one. The pick comes before
// any change, so cancelling leaves the list as it was.
void TfrmRpgDetails2::pickFile()
{
    const int at = lbxInputFile->currentRow();
    const DesignFiles before = fileList();
    const bool onFile = at >= 0 && at < before.count();
    QVariantMap row;
    const QString key =
        pick(QStringLiteral("SELECT id, table_title, IsReport FROM "
                            "VW_al_tables_Forms WHERE lower(table_name) <> ? ORDER BY id"),
             {hiddenFileFor(s)}, QStringLiteral("table_title"), QStringLiteral("id"),
             {QStringLiteral("table_title"), QStringLiteral("id"), QStringLiteral("IsReport")},
             {QStringLiteral("نام جدول"), QStringLiteral("شناسه"), QStringLiteral("جدول اساسي")},
             onFile ? before.tableId[at] : QString(), &row);
    if (key.isEmpty()) return;
    // The removal has to come before addFile, because removeFile acts on the current line and
    // addFile moves that to the end of the list.
    if (onFile) removeFile();
    addFile(key, row.value(QStringLiteral("table_title")).toString());
    // The next Enter adds a file rather than replacing the one just picked.
    lbxInputFile->addItem(QString());
    lbxInputFile->setCurrentRow(lbxInputFile->count() - 1);
}

void TfrmRpgDetails2::removeFile()
{
    DesignFiles files = fileList();
    const int at = lbxInputFile->currentRow();
    // The blank line after the last file is not a file, so nothing is removed while the selection
    // stands there.
    if (files.count() > 0 && (at < 0 || at >= files.count())) return;
    DesignRows rel(relationGridHeader());
    rel.rows = stgRelation->allRows();
    if (rel.rowCount() < 2) rel.rows << DesignRows::blankRow();
    // The columns and conditions are passed along so that a file still used by them can be
    // refused.
    const DesignRows fields = design().fields;
    const DesignRows conds = design().conditions;
    const FileRemoval r = RemoveSelectedFile(files, m_aliases, rel, fields, conds, at);
    // A refusal returns before the write-back below, so the relation grid and the file list keep
    // what they show.
    if (r == FileRemoval::Refused) {
        ShowPersianMessage(kFileInUse);
        return;
    }
    stgRelation->setAllRows(rel.rows);
    showFileList(files);
    lbxInputFile->addItem(QString());
    // The selection stays on the same line and is capped at the last one, which is the blank line
    // just added.
    lbxInputFile->setCurrentRow(std::min(at, lbxInputFile->count() - 1));
}

// Returns true when the key was used up here. The branches look at the current line as it was
// before the key acted.
bool TfrmRpgDetails2::fileListKey(QKeyEvent* key)
{
    bool handled = false;
    const int at = lbxInputFile->currentRow();
    // Compared with the number of files, not of list lines, because the list also holds a blank
    // line at its end.
    const bool onFile = at >= 0 && at < fileList().count();
    if (plain(key) && isEnterOrSpace(key)) {
        pickFile();
        handled = true;
    } else if (plain(key) && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
        // The join list runs parallel to the file list, so the same line number is taken over.
        // From the blank line the number is clamped to the last join entry.
        if (lbxJoinType->count() > 0) {
            lbxJoinType->setCurrentRow(std::clamp(at, 0, lbxJoinType->count() - 1));
            lbxJoinType->setFocus();
        }
        handled = true;
    } else if (ctrl(key) && key->key() == Qt::Key_F1 && onFile) {
        showContents();
        handled = true;
    } else if (onFile &&
               ((plain(key) && key->key() == Qt::Key_F11) || (ctrl(key) && isEnterOrSpace(key)))) {
        openRelations(nullptr);
        handled = true;
    } else if (ctrl(key) && key->key() == Qt::Key_Backspace) {
        // Only the last file can be removed with this key; on other lines the key is swallowed
        // without effect.
        if (at == fileList().count() - 1) removeFile();
        handled = true;
    }
    // Whatever the key did, the list must end with a blank line, since that is where Enter adds
    // another file instead of replacing one.
    if (lbxInputFile->count() == 0 ||
        !lbxInputFile->item(lbxInputFile->count() - 1)->text().isEmpty())
        lbxInputFile->addItem(QString());
    return handled;
}

bool TfrmRpgDetails2::joinListKey(QKeyEvent* key)
{
    const int at = lbxJoinType->currentRow();
    if (plain(key) && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (at > 0) {
            QListWidgetItem* item = lbxJoinType->item(at);
            item->setText(item->text() == QLatin1String("AND") ? QStringLiteral("OR")
                                                               : QStringLiteral("AND"));
        }
        return true;
    }
    if (plain(key) && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
        lbxInputFile->setCurrentRow(at);
        lbxInputFile->setFocus();
        return true;
    }
    return false;
}

// ---- columns ----

void TfrmRpgDetails2::addFields(int row, const QList<std::pair<QString, QString>>& chosen)
{
    // Each new row goes after the one inserted before it, which keeps the chosen order: with row 3
    // and two fields, the second is inserted after the first and not directly after row 3.
    ReportDesignGrid* g = stgFieldList;
    int at = row;
    for (const auto& [key, display] : chosen) {
        at = g->InsertRowAfter(at);
        // A negative row means that nothing could be inserted. The loop stops, but rows already
        // added stay and are still numbered below.
        if (at < 0) break;
        g->setCell(at, fFile, display);
        g->setCell(at, fFieldId, key);
        g->setCell(at, fKind, QString());
        // Key -1 is the extra "calculated" line that pickFields puts in its list. It has no record
        // in v_al_fields, so type N and kind 1 are set here without a lookup; kind 1 is what later
        // opens the formula.
        if (key == QLatin1String("-1")) {
            g->setCell(at, fTitle, QStringLiteral("محاسبات"));
            g->setCell(at, fType, QStringLiteral("N"));
            g->setCell(at, fKind, QStringLiteral("1"));
        } else {
            db::Rows keep;
            const db::Row r = fieldRow(a, key, keep);
            g->setCell(at, fTitle, r.text(QStringLiteral("field_title")));
            // The second argument says whether the field is coded: a master field that is neither
            // null nor 0.
            g->setCell(at, fType,
                       WriteDataType(r.text(QStringLiteral("datatype")),
                                     !r[QStringLiteral("masterfield")].isNull() &&
                                         r.integer(QStringLiteral("masterfield")) != 0));
        }
        // A blank display text would leave the file cell empty, and the numbering below passes
        // over such rows, so the cell gets brackets at least.
        if (g->cell(at, fFile).trimmed().isEmpty())
            g->setCell(at, fFile, QLatin1Char('[') + display + QLatin1Char(']'));
    }
    // An insertion in the middle shifts the rows under it, so all filled rows are numbered again
    // by their position.
    for (int r = 1; r < g->rowCount(); ++r)
        if (!g->cell(r, fFile).trimmed().isEmpty()) g->setCell(r, fSerial, QString::number(r));
    g->setFocus();
}

void TfrmRpgDetails2::pickFields()
{
    // The fixed calculated line has no placeholders, so the parameters of filesUnion can start the
    // list. Without files that line is the only one offered.
    QVariantList params;
    QString sql = QStringLiteral("SELECT -1 AS id, 'فيلد محاسباتي' AS field_title, '-1' AS "
                                 "table_id, '[محاسبات] ' AS table_title, 'float' AS datatype");
    const QString files = filesUnion(QString(), &params);
    if (!files.isEmpty()) sql += QStringLiteral(" UNION ALL ") + files;
    DataSet source(a, sql, params);
    source.open();
    TFarsiSearchDLG dlg(this);
    dlg.ShowPickList(&source, QStringLiteral("table_title"), QStringLiteral("id"),
                     kFieldPickColumns, kFieldPickCaptions, nullptr, 2,
                     stgFieldList->cell(stgFieldList->row(), fFieldId));
    if (dlg.result() != QDialog::Accepted || dlg.SelectedKeys.isEmpty()) return;
    QList<std::pair<QString, QString>> chosen;
    // A key without a matching text gets an empty display, which addFields then turns into
    // brackets.
    for (int i = 0; i < dlg.SelectedKeys.size(); ++i)
        chosen.append({dlg.SelectedKeys[i], dlg.SelectedTexts.value(i)});
    addFields(stgFieldList->row(), chosen);
}

// Adds the column that stands for a condition group. The duplicate test runs before the insertion,
// so a refused group leaves the grid unchanged; false is also returned when no row could be
// inserted.
bool TfrmRpgDetails2::AddGroupColumn(int row, const QString& caption, int group)
{
    ReportDesignGrid* g = stgFieldList;
    for (int r = 1; r < g->rowCount(); ++r)
        if (g->cell(r, fGroupNo).trimmed() == QString::number(group)) {
            ShowPersianMessage(QStringLiteral("اين گروه در ليست فيلدها موجود است"));
            return false;
        }
    const int at = g->InsertRowAfter(row);
    if (at < 0) return false;
    g->setCell(at, fFile, kGroupFile);
    g->setCell(at, fTitle, caption);
    g->setCell(at, fType, QStringLiteral("N"));
    // -2 as kind and as field id marks the row as a group column. The kind gives it a formula like
    // a calculated column and keeps its type from being switched with Enter.
    g->setCell(at, fKind, QStringLiteral("-2"));
    g->setCell(at, fFieldId, QStringLiteral("-2"));
    g->setCell(at, fGroupNo, QString::number(group));
    for (int r = 1; r < g->rowCount(); ++r)
        if (!g->cell(r, fFile).trimmed().isEmpty()) g->setCell(r, fSerial, QString::number(r));
    return true;
}

// Shows the button for calculated (1) and group (-2) columns from row 2 on. In the other case it
// must be hidden, or it would stay beside a row the user has left.
void TfrmRpgDetails2::placeFormulaButton()
{
    ReportDesignGrid* g = stgFieldList;
    const int r = g->row();
    const QString kind = g->cell(r, fKind).trimmed();
    if (r >= 2 && (kind == QLatin1String("1") || kind == QLatin1String("-2")))
        g->placeCellButton(QStringLiteral("btnCalculate"), r, fFormula, 10);
    else
        g->hideCellButton(QStringLiteral("btnCalculate"));
}

// Tidies the columns on a copy and writes them back at the end. An empty title stops it before
// that, so the grid keeps the typed state and the cursor is put on the cell to fill.
void TfrmRpgDetails2::leaveFieldGrid()
{
    DesignRows f = design().fields;
    const int empty = FindEmptyTitleRow(f);
    if (empty > 0) {
        ShowPersianMessage(kEmptyTitle);
        stgFieldList->selectCell(empty, fTitle);
        stgFieldList->setFocus();
        return;
    }
    CompactSortNumbers(f);
    RenumberSerials(f);
    RemoveIncompleteRows(f, 2);
    stgFieldList->setAllRows(f.rows);
}

// Handles the keys of the column grid and returns true when a key is used up. The order of the
// tests matters: F2 works even during editing, everything after it only when no cell is being
// edited.
bool TfrmRpgDetails2::fieldGridKey(QKeyEvent* key)
{
    ReportDesignGrid* g = stgFieldList;
    const int r = g->row(), c = g->col();
    const bool hasFiles = fileList().count() > 0;
    if (plain(key) && key->key() == Qt::Key_F2) {
        // F2 on a title switches typing in the titles on (typing, a click on the selected title
        // and F2 open it); F2 elsewhere switches it off.
        const bool on = c == fTitle && r >= 1;
        g->setEditableCells(on ? QList<int>{fTitle, fWidth, fLevel} : QList<int>{fWidth, fLevel});
        if (on) {
            g->setCell(r, c, g->cell(r, c));
            // cell() counts the header as row 0, while item() starts at the first data row, so row
            // r of the grid is item row r - 1.
            g->editItem(g->item(r - 1, c));
        }
        return true;
    }
    // While a cell is being edited the keys belong to its editor; otherwise Delete or Space would
    // change the row instead of the text.
    if (g->isEditingCell()) return false;
    if (plain(key) && key->key() == Qt::Key_Delete) {
        // On a level the level goes (a column leaves the drill-down); elsewhere the formula.
        g->setCell(r, c == fLevel ? int(fLevel) : int(fFormula), QString());
        return true;
    }
    if (ctrl(key) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        const bool up = key->key() == Qt::Key_Up;
        const int other = up ? r - 1 : r + 1;
        // Row 1 cannot move above the header and the last row cannot move down; the key is still
        // used up.
        if (other < 1 || other >= g->rowCount()) return true;
        // A row without a title cannot be moved, and a titled row cannot be moved below an
        // untitled one, so blank rows do not slip in between the columns.
        if (g->cell(r, fTitle).trimmed().isEmpty()) return true;
        if (!up && g->cell(other, fTitle).trimmed().isEmpty()) return true;
        g->SwapRows(r, other, true);
        // Serials follow the position and not the column, so they are rewritten after the swap.
        // Rows without a serial stay without one.
        for (int i = 1; i < g->rowCount(); ++i)
            if (!g->cell(i, fSerial).trimmed().isEmpty())
                g->setCell(i, fSerial, QString::number(i));
        return true;
    }
    // From here on only plain Enter and Space count, and only on a data row of a design that has
    // files; other keys go back to the grid.
    if (!plain(key) || !isEnterOrSpace(key) || !hasFiles || r < 1) return false;
    if (c <= fTitle) {
        pickFields();
        return true;
    }
    const QString kind = g->cell(r, fKind).trimmed();
    const QString type = g->cell(r, fType).trimmed();
    switch (c) {
    case fType:
        // Only columns taken from a file have an empty kind; the type of calculated and group
        // columns stays fixed.
        if (kind.isEmpty()) {
            const QString next = nextTypeCode(type);
            g->setCell(r, fType, next);
            // A type other than N can keep only the function "تعداد". For example, when N changes
            // to another type, any other function on the column is cleared.
            const QString fn = g->cell(r, fFunction).trimmed();
            if (next != QLatin1String("N") && !fn.isEmpty() && fn != QStringLiteral("تعداد"))
                g->setCell(r, fFunction, QString());
        }
        break;
    case fSort:
        // Taking the sort away clears its direction and the paging mark too, because paging is
        // allowed only on a sorted column.
        if (!g->cell(r, fSort).trimmed().isEmpty()) {
            g->setCell(r, fSort, QString());
            g->setCell(r, fSortType, QString());
            g->setCell(r, fPaging, QString());
        } else {
            // The next number is worked out over all columns of the design, so a newly sorted
            // column comes after those already sorted.
            g->setCell(r, fSort, QString::number(NextSortNumber(design().fields)));
            g->setCell(r, fSortType, kSortAscending);
        }
        break;
    case fSortType:
        if (!g->cell(r, fSort).trimmed().isEmpty())
            g->setCell(r, fSortType,
                       g->cell(r, fSortType) == kSortAscending ? kSortDescending : kSortAscending);
        break;
    case fPaging:
        // Paging, function and hidden exclude one another: paging needs a sorted column without a
        // function, a function needs one without paging, and both clear the hidden mark.
        if (g->cell(r, fFunction).trimmed().isEmpty() && !g->cell(r, fSort).trimmed().isEmpty()) {
            g->setCell(r, fPaging, g->cell(r, fPaging).isEmpty() ? kPagingMark : QString());
            g->setCell(r, fHidden, QString());
        }
        break;
    case fFunction:
        if (g->cell(r, fPaging).trimmed().isEmpty()) {
            g->setCell(r, fFunction, nextFunction(type, g->cell(r, fFunction)));
            g->setCell(r, fHidden, QString());
        }
        break;
    case fFormula:
        if (kind == QLatin1String("1") || kind == QLatin1String("-2")) openFormula();
        break;
    case fHidden:
        // The other side of the same rule: a column that pages or carries a function cannot be
        // hidden.
        if (g->cell(r, fPaging).trimmed().isEmpty() && g->cell(r, fFunction).trimmed().isEmpty())
            g->setCell(r, fHidden, g->cell(r, fHidden).isEmpty() ? QStringLiteral("*") : QString());
        break;
    default:
        return false;
    }
    return true;
}

// ---- conditions ----

void TfrmRpgDetails2::placeCalendar(ReportDesignGrid* g)
{
    // operatorId works on DesignRows, so the grid's rows are copied into one first.
    const int r = g->row();
    const DesignRows d = [&] {
        DesignRows x(conditionGridHeader());
        x.rows = g->allRows();
        return x;
    }();
    // The calendar is offered for datetime fields with an operator number up to 13. Several
    // operators above that put a fixed text such as IS NULL in the value cell, where a date has no
    // place.
    if (r >= 1 && operatorId(d, r) <= 13 &&
        g->cell(r, cDataType).trimmed().compare(QLatin1String("datetime"), Qt::CaseInsensitive) ==
            0)
        g->placeCellButton(QStringLiteral("btnCalendar"), r, cValue);
    else
        g->hideCellButton(QStringLiteral("btnCalendar"));
}

void TfrmRpgDetails2::pickConditionField(ReportDesignGrid* g)
{
    const int r = g->row();
    QVariantList params;
    const QString sql = filesUnion(QString(), &params);
    if (sql.isEmpty()) return;
    DataSet source(a, sql, params);
    source.open();
    TFarsiSearchDLG dlg(this);
    dlg.ShowPickList(&source, QStringLiteral("table_title"), QStringLiteral("id"),
                     kFieldPickColumns, kFieldPickCaptions, nullptr, 1, g->cell(r, cFieldId));
    const QString key = dlg.SelectedKey.trimmed();
    if (dlg.result() != QDialog::Accepted || dlg.SelectedKeys.isEmpty() || key.isEmpty()) return;
    db::Rows keep;
    const db::Row f = fieldRow(a, key, keep);
    // A new field makes the old entries of the row meaningless, so the brackets go back to "-" and
    // the operator name and value are emptied. The box number is kept if there is one and is 1
    // otherwise.
    g->setCell(r, cFile, dlg.SelectedText);
    g->setCell(r, cFieldId, key);
    g->setCell(r, cOpen, QStringLiteral("-"));
    g->setCell(r, cClose, QStringLiteral("-"));
    if (g->cell(r, cBox).trimmed().isEmpty()) g->setCell(r, cBox, QStringLiteral("1"));
    g->setCell(r, cTitle, f.text(QStringLiteral("field_title")));
    g->setCell(r, cDataType, f.text(QStringLiteral("datatype")));
    g->setCell(r, cOperatorName, QString());
    g->setCell(r, cValue, QString());
    if (g->cell(r, cFile).trimmed().isEmpty())
        g->setCell(r, cFile,
                   QLatin1Char('[') + f.text(QStringLiteral("table_title")) + QLatin1Char(']'));
    g->selectCell(r, cOperatorName);
}

void TfrmRpgDetails2::pickOperator(ReportDesignGrid* g)
{
    const int r = g->row();
    QVariantMap row;
    // Operators in the order of their numbers (2 before 10).
    const QString key =
        pick(QStringLiteral("SELECT id, name FROM P_Operand ORDER BY "
                            "CAST(id AS INTEGER)"),
             {}, QStringLiteral("name"), QStringLiteral("id"),
             {QStringLiteral("id"), QStringLiteral("name")},
             {QStringLiteral("کد"), QStringLiteral("عملگر")}, g->cell(r, cOperator), &row);
    if (key.isEmpty()) return;
    g->setCell(r, cOperator, key);
    g->setCell(r, cOperatorName, row.value(QStringLiteral("name")).toString());
    // Some operators fill the value cell themselves. Key 18 writes "IN" and moves on to the second
    // table; key 3 writes nothing, keeps the value and moves to the value cell.
    const int op = key.toInt();
    QString marker;
    if (op == 14 || op == 16) marker = QStringLiteral("IS NULL");
    if (op == 15 || op == 17) marker = QStringLiteral("IS NOT NULL");
    if (op == 18 || op == 20) marker = QStringLiteral("IN");
    if (op == 19 || op == 21) marker = QStringLiteral("NOT IN");
    if (op == 28) marker = QStringLiteral(" = ستون ");
    if (!marker.isEmpty()) g->setCell(r, cValue, marker);
    g->selectCell(r, (op >= 18 && op <= 21) || op == 28 ? cTable2 : cValue);
}

void TfrmRpgDetails2::pickValue(ReportDesignGrid* g)
{
    const int r = g->row();
    const int op = g->cell(r, cOperator).trimmed().toInt();
    db::Rows keep;
    const db::Row f = fieldRow(a, g->cell(r, cFieldId), keep);
    // A master field other than 0 means the value is a code from a list. Only such fields go on to
    // a picker.
    const qint64 master = f.integer(QStringLiteral("masterfield"));
    if (master == 0) return; // typed in place
    // The null tests have a fixed value, which is written again here; the remaining operators
    // above 13 leave the cell as it is.
    if (op > 13) {
        if (op == 14 || op == 16) g->setCell(r, cValue, QStringLiteral("IS NULL"));
        if (op == 15 || op == 17) g->setCell(r, cValue, QStringLiteral("IS NOT NULL"));
        return;
    }
    QString code;
    if (pickCodedValue(this, a, s, g->cell(r, cFieldId).trimmed().toLongLong(), g->cell(r, cValue),
                       &code))
        g->setCell(r, cValue, code);
}

void TfrmRpgDetails2::pickSecondTable(ReportDesignGrid* g)
{
    const int r = g->row();
    const int op = g->cell(r, cOperator).trimmed().toInt();
    // For operators 0 to 5 and 7 to 12 the second table must come from the design itself; the
    // others may take any table of the view. An empty operator reads as 0 and so falls in the
    // first group.
    const bool own = op < 6 || (op >= 7 && op <= 12);
    QString sql = QStringLiteral(
        "SELECT id, table_title FROM VW_al_tables_Forms WHERE lower(table_name) <> ?");
    QVariantList params{hiddenFileFor(s)};
    if (own && g == stgCondition) {
        const DesignFiles f = fileList();
        QStringList parts;
        for (int i = 0; i < f.count(); ++i) {
            parts << QStringLiteral("SELECT CAST(? AS VARCHAR(20)) AS id, CAST(? AS VARCHAR(100)) "
                                    "AS table_title");
            params << f.tableId[i] << f.alias[i];
        }
        if (parts.isEmpty()) return;
        // The new SQL has no placeholder for the hidden file name, so that first parameter has to
        // go. With two files, id, alias, id, alias remain, which matches the four casts.
        params.removeFirst();
        sql = parts.join(QStringLiteral(" UNION ALL "));
    } else if (own) {
        // A condition group works on the chosen columns, so its tables are those the column fields
        // belong to.
        const DesignRows fields = design().fields;
        // Starting with -1 keeps the IN list from being empty, which SQL would not accept, when no
        // column has been chosen.
        QStringList ids{QStringLiteral("-1")};
        for (int i = 1; i < fields.rowCount(); ++i)
            if (!fields.trimmed(i, fFieldId).isEmpty() &&
                fields.trimmed(i, fFieldId) != QLatin1String("-1"))
                ids << QString::number(fields.trimmed(i, fFieldId).toLongLong());
        sql += QStringLiteral(" AND id IN (SELECT table_id FROM v_al_fields WHERE id IN (%1))")
                   .arg(ids.join(u','));
    }
    QVariantMap row;
    const QString key =
        pick(sql, params, QStringLiteral("table_title"), QStringLiteral("id"),
             {QStringLiteral("table_title"), QStringLiteral("id")},
             {QStringLiteral("نام جدول"), QStringLiteral("شناسه")}, g->cell(r, cTable2Id), &row);
    if (key.isEmpty()) return;
    QString title = row.value(QStringLiteral("table_title")).toString();
    // In the group grids the title is put in brackets unless it already has them; the main grid
    // shows the alias or title as picked.
    if (g != stgCondition && !title.startsWith(u'[')) title = QLatin1Char('[') + title + u']';
    g->setCell(r, cTable2Id, key);
    g->setCell(r, cTable2, title);
    g->selectCell(r, cField2);
}

void TfrmRpgDetails2::pickSecondField(ReportDesignGrid* g)
{
    const int r = g->row();
    // The fields are listed for one table only, so the second table has to be chosen first.
    if (g->cell(r, cTable2Id).trimmed().isEmpty()) return;
    QVariantMap row;
    const QString key =
        pick(QStringLiteral("SELECT v_al_fields.id AS id, v_al_fields.field_title AS field_title, "
                            "CAST(? AS VARCHAR(20)) AS table_id, CAST(? AS VARCHAR(100)) AS "
                            "table_title FROM v_al_fields WHERE table_id = ?"),
             {g->cell(r, cTable2Id), g->cell(r, cTable2), g->cell(r, cTable2Id).toLongLong()},
             QStringLiteral("table_title"), QStringLiteral("id"), kFieldPickColumns,
             kFieldPickCaptions, g->cell(r, cField2Id), &row);
    if (key.isEmpty()) return;
    g->setCell(r, cField2, row.value(QStringLiteral("field_title")).toString());
    g->setCell(r, cField2Id, key);
}

void TfrmRpgDetails2::conditionBracketClick(ReportDesignGrid* g, int row, int cell)
{
    // Only the two bracket cells react, and only on a row that has a file.
    if ((cell != cOpen && cell != cClose) || g->cell(row, cFile).trimmed().isEmpty()) return;
    g->RemoveIncompleteRows(2);
    if (cell == cOpen) {
        const QString v = g->cell(row, cOpen);
        // The opening cell goes round from "-" to "و(", then "يا(", then back to "-"; any other
        // content starts again with "و(".
        g->setCell(row, cOpen,
                   v == QStringLiteral("و(")    ? QStringLiteral("يا(")
                   : v == QStringLiteral("يا(") ? QStringLiteral("-")
                                                : QStringLiteral("و("));
    } else {
        g->setCell(row, cClose,
                   g->cell(row, cClose) == QLatin1String(")") ? QStringLiteral("-")
                                                              : QStringLiteral(")"));
    }
    g->RemoveIncompleteRows(2);
    // The main grid has its own check in ShowLogicState. A group grid is checked here: its first
    // row must be filled and its brackets must match.
    if (g == stgCondition) {
        ShowLogicState();
    } else {
        DesignRows d(conditionGridHeader());
        d.rows = g->allRows();
        const bool ok = d.dataRows() >= 1 && !d.trimmed(1, cFile).isEmpty() && CheckParentheses(d);
        // The result is kept on the grid as a property and shown as yellow or light grey behind
        // both bracket columns.
        g->setProperty("bracketsOk", ok);
        for (int r = 1; r < g->rowCount(); ++r)
            for (int c : {int(cOpen), int(cClose)})
                if (QTableWidgetItem* it = g->item(r - 1, c))
                    it->setBackground(ok ? QColor(Qt::yellow) : QColor(Qt::lightGray));
    }
}

// The check works on a copy that is written back before the message, so the grid already shows the
// rows as the check left them when the user reads the errors.
void TfrmRpgDetails2::leaveConditionGrid(ReportDesignGrid* g)
{
    g->hideCellButton(QStringLiteral("btnCalendar"));
    DesignRows d(conditionGridHeader());
    d.rows = g->allRows();
    if (d.rowCount() < 2) d.rows << DesignRows::blankRow();
    const QString errors = conditionListErrors(d);
    g->setAllRows(d.rows);
    if (!errors.isEmpty()) ShowPersianMessage(errors);
}

// Handles the keys of the main condition grid and the group grids. True means the key is used up;
// false lets the grid go on with it, for example to edit a value.
bool TfrmRpgDetails2::conditionGridKey(ReportDesignGrid* g, QKeyEvent* key)
{
    placeCalendar(g);
    const int r = g->row(), c = g->col();
    // Remembers which group grid was used last; the main grid does not count.
    if (g != stgCondition) m_lastGroupGrid = g;
    // Without an operator it is not known what kind of value is needed, so Enter and Space are
    // swallowed here while other keys pass on.
    if (c == cValue && g->cell(r, cOperator).trimmed().isEmpty() && !g->isEditingCell())
        return isEnterOrSpace(key);
    if (g->isEditingCell()) return false;
    if (ctrl(key) && key->key() == Qt::Key_C && !g->cell(r, cFile).trimmed().isEmpty()) {
        // Dropping incomplete rows can shift the current one, so the row is read again for the
        // insertion instead of using r.
        g->RemoveIncompleteRows(1);
        const int at = g->InsertRowAfter(g->row());
        // The copy stands right below its source, so at - 1 is the row to copy from: a row
        // inserted at 4 is filled from row 3.
        if (at > 0) g->CopyRowCells(at - 1, 21, true, at);
        ShowLogicState();
        return true;
    }
    // The opening bracket cell gets at least "-" when a field is picked, so a filled one shows
    // that the row holds a condition.
    if (((plain(key) && key->key() == Qt::Key_F11) || (ctrl(key) && isEnterOrSpace(key))) &&
        (c == cValue || c == cTable2) && !g->cell(r, cOpen).trimmed().isEmpty()) {
        openRelations(g);
        return true;
    }
    if (ctrl(key) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        const bool up = key->key() == Qt::Key_Up;
        const int other = up ? r - 1 : r + 1;
        // The same limits as in the column grid: not above the header, no untitled row moved, and
        // none pulled up by moving a titled row down.
        if (other >= 1 && other < g->rowCount() && !g->cell(r, cTitle).trimmed().isEmpty() &&
            (up || !g->cell(other, cTitle).trimmed().isEmpty()))
            g->SwapRows(r, other, true);
        ShowLogicState();
        return true;
    }
    if (!plain(key) || !isEnterOrSpace(key) || fileList().count() == 0 || r < 1) return false;
    const int op = g->cell(r, cOperator).trimmed().toInt();
    switch (c) {
    case cFile:
    case cTitle:
        pickConditionField(g);
        break;
    case cOperatorName:
        if (!g->cell(r, cFieldId).trimmed().isEmpty()) pickOperator(g);
        break;
    case cValue:
        // These operators compare with a second table or column, so there is nothing to enter in
        // the value cell.
        if ((op >= 18 && op <= 21) || op == 28) return true;
        pickValue(g);
        // A coded value comes from the picker, so the key must not open the cell for typing. Space
        // never does, whatever the field.
        if (key->key() == Qt::Key_Space ||
            isCodedField(a, g->cell(r, cFieldId).trimmed().toLongLong()))
            return true;
        return false; // Enter goes on to edit the value in place
    case cTable2:
        // Operators 14 to 17 are the null tests and have no second operand.
        if (op < 14 || op > 17) pickSecondTable(g);
        break;
    case cField2:
        pickSecondField(g);
        break;
    default:
        return false;
    }
    // A pick can change the data type, the operator or the number of filled rows, so both the
    // logic state and the calendar button are brought up to date.
    ShowLogicState();
    placeCalendar(g);
    return true;
}

// ---- relations ----

void TfrmRpgDetails2::pickRelationField()
{
    ReportDesignGrid* g = stgRelation;
    const int r = g->row(), c = g->col();
    QVariantList params;
    // -1 leaves no file out. Without the automatic mode the file on the other side of the relation
    // is left out, so that a file is not related to itself.
    int skip = -1;
    if (!chkAuto->isChecked())
        skip = fileList().indexOfAlias(g->cell(r, c == rField1 ? rFile2 : rFile1).trimmed());
    QString sql = filesUnion(QString(), &params, skip);
    if (sql.isEmpty()) return;
    if (chkAuto->isChecked()) {
        // The procedure gets the table ids as one comma list and returns the usable field ids the
        // same way in column F1 of the first row.
        const db::ProcResult codes =
            a.call(QStringLiteral("Get_RelationCodes"),
                   {{QStringLiteral("@TableList"), fileList().tableId.join(u',')}});
        QStringList ids;
        if (!codes.resultSets.isEmpty() && !codes.resultSets[0].isEmpty())
            for (const QString& id :
                 codes.resultSets[0][0].text(QStringLiteral("F1")).split(u',', Qt::SkipEmptyParts))
                ids << QString::number(id.trimmed().toLongLong());
        // Without any codes the filter is dropped and all fields of the files are offered. The
        // union is wrapped as a subquery so that the filter applies to each of its parts.
        if (!ids.isEmpty())
            sql = QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") A WHERE id IN (") +
                  ids.join(u',') + u')';
    }
    DataSet source(a, sql, params);
    source.open();
    TFarsiSearchDLG dlg(this);
    dlg.ShowPickList(&source, QStringLiteral("table_title"), QStringLiteral("id"),
                     kFieldPickColumns, kFieldPickCaptions, nullptr, 1, QString());
    const QString key = dlg.SelectedKey.trimmed();
    if (dlg.result() != QDialog::Accepted || dlg.SelectedKeys.isEmpty() || key.isEmpty()) return;
    db::Rows keep;
    const db::Row f = fieldRow(a, key, keep);
    // The cells are found by their distance from the field column: the file name is one to the
    // left, and the ids lie four columns after their texts. So c must be rField1 or rField2, and
    // the column order of the relation grid must not change without this code.
    g->setCell(r, c - 1, dlg.SelectedText);
    g->setCell(r, c + 4, key);
    g->setCell(r, c - 1 + 4, f.text(QStringLiteral("table_id")));
    g->setCell(r, c, f.text(QStringLiteral("field_title")));
    g->selectCell(r, rField2);
}

bool TfrmRpgDetails2::relationGridKey(QKeyEvent* key)
{
    ReportDesignGrid* g = stgRelation;
    const int r = g->row(), c = g->col();
    // Escape closes the panel even when relations are incomplete; the user is told, but not held
    // back.
    if (plain(key) && key->key() == Qt::Key_Escape) {
        DesignRows rel(relationGridHeader());
        rel.rows = g->allRows();
        if (rel.rowCount() < 2) rel.rows << DesignRows::blankRow();
        const bool ok = RelationsComplete(fileList(), rel, design().fields);
        g->setAllRows(rel.rows);
        if (!ok) ShowPersianMessage(QStringLiteral("ارتباطات بين جداول تکميل نشده است"));
        // Editing is switched on before the focus moves to the column grid, since Qt gives no
        // focus to a disabled widget.
        setEditingEnabled(true);
        pnlRelation->hide();
        stgFieldList->setFocus();
        g->AppendBlankRow();
        return true;
    }
    if (!plain(key) || !isEnterOrSpace(key) || r < 1 || (c != rField1 && c != rField2))
        return false;
    // Rows are filled from the top: Enter on row 3 does nothing while row 1 or 2 is incomplete.
    for (int i = 1; i < r; ++i)
        if (g->RowIncomplete(i)) return true;
    pickRelationField();
    return true;
}

} // namespace reports
