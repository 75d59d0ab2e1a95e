// The three grids of the advanced designer: columns, conditions and relations.

#include "db/connection.h"
#include "db/db_error.h"
#include "platform/jalali.h"
#include "platform/trim.h"
#include "reports/report_design_adv_form.h"
#include "reports/report_design_grid.h"
#include "reports/report_design_rules.h"
#include "reports/report_formula_dialog.h"
#include "reports/report_region.h"
#include "reports/report_relations_dialog.h"
#include "reports/report_value_pick.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <algorithm>

namespace reports
{

using namespace adv;

namespace
{

// These texts are cell contents as well as labels: the sort and paging steps below store them, and
// the direction toggle compares against kAscending. Any text other than kAscending, even an older
// spelling of it, turns into kAscending on the next toggle.
const QString kAscending = QStringLiteral("صعودي");
const QString kDescending = QStringLiteral("نزولي");
const QString kPaging = QStringLiteral("دسته بندي");

bool isEnterOrSpace(const QKeyEvent* k)
{
    // Ctrl is refused here because Ctrl+Enter has a meaning of its own in the condition grid,
    // where it opens the relation dialog; conditionGridKey tests that combination before it asks
    // this function.
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space) &&
           !(k->modifiers() & Qt::ControlModifier);
}

QString t(const ReportDesignGrid* g, int row, int cell)
{
    // A row or cell outside the grid reads as empty, so callers may pass row 0, which means no
    // current row, and get the same answer as for a blank cell.
    return trimText(g->cell(row, cell));
}

// The branches "fields of each file" of the pickers, with bound ids and aliases.
QString fileBranches(const Files& f, QVariantList* params, bool withType = false)
{
    // Each file adds one SELECT and three values in the order of its placeholders: table id,
    // alias, table id. Two files therefore give two branches and six values. The values are
    // appended to the list, so a caller that adds SQL with placeholders after this text must add
    // its own values afterwards. With no files the text is empty, which is why the callers return
    // first when the count is zero.
    QStringList parts;
    for (int i = 0; i < f.count(); ++i) {
        // The casts give the bound constants a definite type in the select list. The optional
        // datatype column goes into every branch alike, since the parts of a UNION ALL must have
        // the same number of columns.
        parts << QStringLiteral("SELECT v_al_fields.id, v_al_fields.field_title, CAST(? AS "
                                "INTEGER) AS table_id, CAST(? AS VARCHAR(200)) AS table_title%1 "
                                "FROM v_al_fields WHERE table_id = ?")
                     .arg(withType ? QStringLiteral(", datatype") : QString());
        *params << f.tableId[i].toInt() << f.alias[i] << f.tableId[i].toInt();
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

} // namespace

// Looks a field up by its id and returns its title; the other three results go out through
// pointers that may be null. When no row matches, the title is empty and the pointed-to strings
// keep what they held. The inner join also gives no row for a field whose table is not in the
// joined view.
QString TfrmRpgDetails3::fieldTitle(const QString& fieldId, QString* dataType, QString* masterField,
                                    QString* tableTitle)
{
    const db::Rows r = a.query(
        QStringLiteral("SELECT v_al_fields.field_title, v_al_fields.datatype, "
                       "v_al_fields.masterfield, VW_al_tables_Forms.table_title FROM v_al_fields "
                       "INNER JOIN VW_al_tables_Forms ON VW_al_tables_Forms.id = "
                       "v_al_fields.table_id WHERE v_al_fields.id = ?"),
        {fieldId.toInt()});
    if (r.isEmpty()) return {};
    if (dataType) *dataType = r[0].text(QStringLiteral("datatype"));
    if (masterField) *masterField = r[0].text(QStringLiteral("masterfield"));
    if (tableTitle) *tableTitle = r[0].text(QStringLiteral("table_title"));
    return r[0].text(QStringLiteral("field_title"));
}

// ---------------------------------------------------------------- fields

void TfrmRpgDetails3::RenumberSerials()
{
    // The serial is the row's position in the grid, written only where one already stands. A blank
    // row stays blank but still counts: rows filled, blank, filled give 1, nothing, 3.
    for (int r = 1; r <= stgFieldList->dataRows(); ++r)
        if (!t(stgFieldList, r, afSerial).isEmpty())
            stgFieldList->setCell(r, afSerial, QString::number(r));
}

void TfrmRpgDetails3::CompactSortNumbers()
{
    // The whole grid goes through a DesignRows copy, with the header as entry 0, and comes back in
    // one piece; setAllRows skips that entry. The namespace prefix on the call is needed because
    // this method has the same name and would otherwise be the one found.
    DesignRows rows;
    rows.rows = stgFieldList->allRows();
    reports::CompactSortNumbers(rows);
    stgFieldList->setAllRows(rows.rows);
}

// Brings the formula label and the formula button into line with the current row. It has to run
// after whatever changes the current row or its kind, which is why the key handler calls it both
// before and after acting.
void TfrmRpgDetails3::placeFormulaButton()
{
    const int row = stgFieldList->row();
    lblCalculate->setText(row >= 1 ? stgFieldList->cell(row, afFormula) : QString());
    // Kind "1" marks a calculated column, set by pickFields; other rows have no formula to open,
    // so the button is taken away.
    if (row >= 1 && t(stgFieldList, row, afKind) == QLatin1String("1")) {
        stgFieldList->placeCellButton(QStringLiteral("btnCalculate"), row, afFormula, 10);
    } else {
        stgFieldList->hideCellButton(QStringLiteral("btnCalculate"));
    }
}

// Tidies the field grid when it is left: sort numbers first, then serials, then the rows whose
// leading cells are not all filled. Removal starts at row 2, so row 1 stays even when incomplete
// and the grid is not left without rows.
void TfrmRpgDetails3::leaveFieldGrid()
{
    CompactSortNumbers();
    RenumberSerials();
    stgFieldList->RemoveIncompleteRows(2);
}

// Adds the chosen fields below the current row, or into it when it is still blank, and fills in
// what each column of the grid needs from the field's definition.
void TfrmRpgDetails3::pickFields()
{
    const Files f = files();
    if (f.count() == 0) return;
    QVariantList params;
    // The calculated field is offered as an extra branch with id -1. It has the same four columns
    // as the file branches and no placeholders, so the parameter order of fileBranches is
    // unchanged.
    const QString sql = QStringLiteral("SELECT -1 AS id, 'فيلد محاسباتي' AS field_title, -1 AS "
                                       "table_id, '[محاسبات] ' AS table_title UNION ALL ") +
                        fileBranches(f, &params);
    const int row = qMax(1, stgFieldList->row());
    const auto chosen = pick(sql, params, QStringLiteral("table_title"), QStringLiteral("id"),
                             {QStringLiteral("id"), QStringLiteral("field_title"),
                              QStringLiteral("table_id"), QStringLiteral("table_title")},
                             {QStringLiteral("کد"), QStringLiteral("عنوان"),
                              QStringLiteral("کد پرونده"), QStringLiteral("عنوان پرونده")},
                             2, t(stgFieldList, row, afFieldId));
    if (chosen.first.isEmpty()) return;
    // An empty grid gets one blank row first, so that there is a row to select and InsertRowAfter
    // can hand that row back for the first chosen field.
    if (stgFieldList->dataRows() == 0) stgFieldList->setDataRows(1);
    stgFieldList->selectCell(row, stgFieldList->col());
    for (int i = 0; i < chosen.first.size(); ++i) {
        // InsertRowAfter returns the current row itself when its second cell is blank, otherwise a
        // new row beneath it. It gives -1 when the grid is full; the loop then stops and the
        // fields already placed stay.
        const int target = stgFieldList->InsertRowAfter(stgFieldList->row());
        if (target < 0) break;
        const QString id = chosen.first[i];
        stgFieldList->setCell(target, afFile, chosen.second.value(i));
        stgFieldList->setCell(target, afFieldId, id);
        // A reused row may still carry the kind of a former calculated column, so the kind is
        // emptied before it is decided again.
        stgFieldList->setCell(target, afKind, QString());
        if (id != QLatin1String("-1")) {
            QString type, master, tableTitle;
            stgFieldList->setCell(target, afTitle, fieldTitle(id, &type, &master, &tableTitle));
            // The second argument tells whether the field is coded, meaning its masterfield is
            // neither empty nor "0". The condition grid uses the same test to decide whether
            // values are picked or typed.
            stgFieldList->setCell(
                target, afType,
                reports::WriteDataType(type, !trimText(master).isEmpty() &&
                                                 trimText(master) != QLatin1String("0")));
            // If the picker returned no file title, the table's own title is used in brackets, the
            // form in which aliases are compared elsewhere.
            if (t(stgFieldList, target, afFile).isEmpty())
                stgFieldList->setCell(target, afFile, u'[' + tableTitle + u']');
        } else {
            // A calculated column starts as a numeric type with kind "1"; the formula button, the
            // formula dialog and the type and formula cells all go by that kind.
            stgFieldList->setCell(target, afTitle, QStringLiteral("محاسبات"));
            stgFieldList->setCell(target, afType, QStringLiteral("N"));
            stgFieldList->setCell(target, afKind, QStringLiteral("1"));
        }
        // Moving the selection to the row just filled makes the next field go in below it, so
        // several chosen fields keep their order.
        stgFieldList->selectCell(target, stgFieldList->col());
    }
    // Unlike RenumberSerials, this numbers every row, because the rows just inserted have no
    // serial yet and would be passed over there.
    for (int r = 1; r <= stgFieldList->dataRows(); ++r)
        stgFieldList->setCell(r, afSerial, QString::number(r));
    stgFieldList->setFocus();
    placeFormulaButton();
}

// Opens the formula dialog for the current row, offering the numeric columns of the grid as
// operands, and stores the result in two forms: the text shown to the user and its SQL
// counterpart.
void TfrmRpgDetails3::btnCalculateClick()
{
    const int row = stgFieldList->row();
    if (row < 1) return;
    QStringList titles, sqlNames;
    for (int r = 1; r <= stgFieldList->dataRows(); ++r) {
        // Calculated rows are left out, so the list offers no formula as an operand of another
        // one; rows without a serial are not counted as columns yet.
        if (t(stgFieldList, r, afSerial).isEmpty() ||
            t(stgFieldList, r, afKind) == QLatin1String("1"))
            continue;
        // The test is on the type in the grid, not the one in the database: a column cycled from N
        // to another type is no longer offered.
        if (t(stgFieldList, r, afType) != QLatin1String("N")) continue;
        const QString alias = stgFieldList->cell(r, afFile);
        const QString name =
            a.scalar(QStringLiteral("SELECT field_name FROM v_al_fields WHERE id = ?"),
                     {t(stgFieldList, r, afFieldId).toInt()})
                .toString();
        // The two lists run in step, entry for entry. The file cell already carries its brackets,
        // so alias "[Staff]" with title "Pay" gives "[Staff].[Pay]", and the SQL list has the
        // field name in place of the title.
        titles << alias + QStringLiteral(".[") + stgFieldList->cell(r, afTitle) + u']';
        sqlNames << alias + QStringLiteral(".[") + name + u']';
    }
    TFrmRepFormula dialog(this);
    dialog.setFields(titles, sqlNames);
    // Any column of the report's files may be named, as the save reads them.
    const Files f = files();
    // The resolver holds a copy of the file list. The alias arrives without brackets and is given
    // them back before the search; the field name is compared without regard to case. On success
    // it returns the file's index in the list together with the field, on failure nothing, with
    // the reason in *why.
    dialog.setResolver([this, f](const QString& alias, const QString& field,
                                 QString* why) -> std::optional<server::ReportColumnRef> {
        const int i = int(f.alias.indexOf(u'[' + alias + u']'));
        if (i >= 0 && a.scalar(QStringLiteral("SELECT COUNT(*) FROM v_al_fields WHERE table_id = ? "
                                              "AND LOWER(field_name) = LOWER(?)"),
                               {f.tableId[i].toInt(), field})
                              .toInt() > 0)
            return server::ReportColumnRef{i, field};
        *why = QStringLiteral("ستون %1.%2 در پرونده هاي گزارش نيست").arg(alias, field);
        return std::nullopt;
    });
    dialog.setFormula(stgFieldList->cell(row, afFormula));
    dialog.exec();
    // A cancelled dialog changes neither cell; an accepted one writes both forms together, so that
    // they describe the same formula.
    if (!dialog.accepted()) return;
    stgFieldList->setCell(row, afFormula, dialog.formula());
    stgFieldList->setCell(row, afSqlFormula, dialog.sqlFormula());
    lblCalculate->setText(dialog.formula());
}

// Carries out what Enter or Space means in a cell of the field grid. Paging, a function and the
// hidden mark exclude one another, and paging also needs a sort number; the cases below keep these
// rules by refusing a change or by emptying the cells that would conflict.
void TfrmRpgDetails3::fieldCellAction(int cell)
{
    const int row = stgFieldList->row();
    if (row < 1 || files().count() == 0) return;
    if (cell <= afTitle) {
        pickFields();
        return;
    }
    // Cells beyond the title belong to a chosen field, so a row with no file yet has nothing to
    // change.
    if (t(stgFieldList, row, afFile).isEmpty()) return;
    const bool computed = t(stgFieldList, row, afKind) == QLatin1String("1");
    const QString type = t(stgFieldList, row, afType);
    const QString function = t(stgFieldList, row, afFunction);
    switch (cell) {
    case afType: {
        if (computed || type == QLatin1String("dte")) break;
        // N -> H -> A -> d -> N; any other code becomes H.
        const QString next = type == QLatin1String("N") ? QStringLiteral("H") : nextTypeCode(type);
        stgFieldList->setCell(row, afType, next);
        // Functions other than the count are kept only on numeric columns. A column of type N with
        // such a function loses it when its type steps to H, while the count stays.
        if (next != QLatin1String("N") && !function.isEmpty() &&
            function != QStringLiteral("تعداد"))
            stgFieldList->setCell(row, afFunction, QString());
        break;
    }
    case afSort:
        // Taking the sort away also empties its direction and the paging mark, as neither has a
        // meaning without a sort number.
        if (!t(stgFieldList, row, afSort).isEmpty()) {
            stgFieldList->setCell(row, afSort, QString());
            stgFieldList->setCell(row, afSortType, QString());
            stgFieldList->setCell(row, afPaging, QString());
        } else {
            int n = 1;
            // Finds the smallest number not in use: with 1 and 3 taken the column gets 2. The
            // search ends at the latest one past the number of rows, as each row can hold only one
            // number.
            for (;; ++n) {
                bool used = false;
                for (int r = 1; r <= stgFieldList->dataRows() && !used; ++r)
                    used = t(stgFieldList, r, afSort) == QString::number(n);
                if (!used) break;
            }
            stgFieldList->setCell(row, afSort, QString::number(n));
            stgFieldList->setCell(row, afSortType, kAscending);
        }
        break;
    case afSortType:
        // The direction can be switched only once the column has one, which it gets together with
        // its sort number.
        if (!t(stgFieldList, row, afSortType).isEmpty())
            stgFieldList->setCell(row, afSortType,
                                  t(stgFieldList, row, afSortType) == kAscending ? kDescending
                                                                                 : kAscending);
        break;
    case afPaging:
        // Paging needs a sorted column without a function. A paging column cannot be hidden, so
        // the hidden mark goes.
        if (function.isEmpty() && !t(stgFieldList, row, afSort).isEmpty()) {
            stgFieldList->setCell(row, afPaging,
                                  t(stgFieldList, row, afPaging).isEmpty() ? kPaging : QString());
            stgFieldList->setCell(row, afHidden, QString());
        }
        break;
    case afFunction:
        // A paging column takes no function. The choice of the next function depends on the type,
        // and a column that went through this step is shown again, since hiding is allowed only
        // without a function.
        if (!t(stgFieldList, row, afPaging).isEmpty()) break;
        stgFieldList->setCell(row, afFunction, nextFunction(type, function));
        stgFieldList->setCell(row, afHidden, QString());
        break;
    case afFormula:
        if (computed) btnCalculateClick();
        break;
    case afHidden:
        if (t(stgFieldList, row, afPaging).isEmpty() && function.isEmpty())
            stgFieldList->setCell(row, afHidden,
                                  t(stgFieldList, row, afHidden).isEmpty() ? QStringLiteral("*")
                                                                           : QString());
        break;
    default:
        break;
    }
}

// Handles the keys of the field grid. A true result means the key is used up, also where it had
// nothing to do, so the caller must not pass it on to the table's own handling.
bool TfrmRpgDetails3::fieldGridKey(QKeyEvent* key)
{
    placeFormulaButton();
    const int row = stgFieldList->row();
    const int cell = stgFieldList->col();
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_F2) {
        if (cell == afTitle && row >= 1) {
            // The cell's own text is written back because setCell creates the item when the cell
            // has none, and editItem needs an existing item. Grid rows count from 1 but Qt's from
            // 0, hence row - 1.
            stgFieldList->setEditableCells({afTitle, afWidth});
            stgFieldList->setCell(row, cell, stgFieldList->cell(row, cell));
            stgFieldList->editItem(stgFieldList->item(row - 1, cell));
        }
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        if (row >= 1) stgFieldList->setCell(row, afFormula, QString());
        placeFormulaButton();
        return true;
    }
    // Ctrl with an arrow moves the row by swapping its contents with the neighbour. Only titled
    // rows move, and a row does not go down past an untitled one, so a blank last row stays last.
    // The serials are positions and must be written again after the swap.
    if (ctrl && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        const bool up = key->key() == Qt::Key_Up;
        if (row < 1 || t(stgFieldList, row, afTitle).isEmpty()) return true;
        if (up && row > 1)
            stgFieldList->SwapRows(row, row - 1, true);
        else if (!up && row < stgFieldList->dataRows() &&
                 !t(stgFieldList, row + 1, afTitle).isEmpty())
            stgFieldList->SwapRows(row, row + 1, true);
        // The swap moved the row; keep it selected where it went.
        RenumberSerials();
        placeFormulaButton();
        return true;
    }
    if (isEnterOrSpace(key)) {
        fieldCellAction(cell);
        placeFormulaButton();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- conditions

void TfrmRpgDetails3::placeCalendarButton()
{
    // The calendar button belongs to a value that will be compared with a date: an operator is
    // chosen, that operator takes a value, and the data type is datetime in any letter case.
    // compare returns 0 for equal texts, hence the negation.
    const int row = stgCondition->row();
    if (row >= 1 && !t(stgCondition, row, acOperator).isEmpty() &&
        comparesValue(stgCondition->cell(row, acOperator)) &&
        !t(stgCondition, row, acDataType).compare(QLatin1String("datetime"), Qt::CaseInsensitive))
        stgCondition->placeCellButton(QStringLiteral("btnCalendar"), row, acValue);
    else
        stgCondition->hideCellButton(QStringLiteral("btnCalendar"));
}

// Prepares the condition grid for input: unfinished rows from row 2 on go, and the last row is one
// that can still be filled.
void TfrmRpgDetails3::enterConditionGrid()
{
    m_inConditionGrid = true;
    stgCondition->RemoveIncompleteRows(2);
    // An unfinished last row already serves as the blank one. AppendBlankRow is called only when
    // there is none, as it first removes unfinished rows from row 1 on.
    if (stgCondition->dataRows() == 0 || !stgCondition->RowIncomplete(stgCondition->dataRows()))
        stgCondition->AppendBlankRow();
    placeCalendarButton();
}

// Checks the values when the grid is left. Nothing holds the user back: the rows stay as they are
// and the errors are only reported.
void TfrmRpgDetails3::leaveConditionGrid()
{
    Rows rows = stgCondition->allRows();
    int bad = 0;
    // Both checks run before either result is used, so one message can list both kinds of error;
    // joined in a single && the second would be skipped after the first failed.
    const bool dates = DatesValid(rows, &bad);
    const bool whole = IntegersValid(rows, &bad);
    stgCondition->hideCellButton(QStringLiteral("btnCalendar"));
    // The values are taken back from the copy that went through the checks. Entry 0 of the copy is
    // the header, so index r is grid row r.
    for (int r = 1; r < rows.size(); ++r)
        stgCondition->setCell(r, acValue, rows[r].value(acValue));
    if (dates && whole) return;
    QString text = QStringLiteral("ليست خطا");
    if (!dates) text += QStringLiteral("\n\rتاريخ وارد شده صحيح نمي باشد");
    if (!whole) text += QStringLiteral("\n\rنوع وارد شده بايد عدد صحيح باشد");
    // Shown after the focus has settled, so that the box does not steal it back.
    QMetaObject::invokeMethod(
        this, [text] { ShowPersianMessage(text); }, Qt::QueuedConnection);
}

// Chooses the field of the current condition row, fills in its file, title and data type, and
// moves on to the operator.
void TfrmRpgDetails3::pickConditionField()
{
    const Files f = files();
    if (f.count() == 0) return;
    const int row = stgCondition->row();
    if (row < 1) return;
    QVariantList params;
    const QString sql = fileBranches(f, &params, true);
    const auto chosen = pick(sql, params, QStringLiteral("table_title"), QStringLiteral("id"),
                             {QStringLiteral("id"), QStringLiteral("field_title"),
                              QStringLiteral("table_id"), QStringLiteral("table_title")},
                             {QStringLiteral("کد"), QStringLiteral("عنوان"),
                              QStringLiteral("کد پرونده"), QStringLiteral("عنوان پرونده")},
                             1, t(stgCondition, row, acFieldId));
    if (chosen.first.isEmpty()) return;
    const QString id = chosen.first[0];
    stgCondition->setCell(row, acFile, chosen.second[0]);
    stgCondition->setCell(row, acFieldId, id);
    QString type, master, tableTitle;
    stgCondition->setCell(row, acTitle, fieldTitle(id, &type, &master, &tableTitle));
    stgCondition->setCell(row, acDataType, type);
    // A row that already has its number keeps it when its field is changed; only a new condition
    // gets the next one.
    if (t(stgCondition, row, acNumber).isEmpty())
        stgCondition->setCell(row, acNumber, NextConditionNumber(stgCondition->allRows()));
    stgCondition->setCell(row, acOperatorName, QString());
    stgCondition->setCell(row, acValue, QString());
    if (t(stgCondition, row, acFile).isEmpty())
        stgCondition->setCell(row, acFile, u'[' + tableTitle + u']');
    stgCondition->setFocus();
    stgCondition->selectCell(row, acOperatorName);
    placeCalendarButton();
}

// Chooses the operator and, for operators that take no typed value, writes the matching SQL words
// into the value cell at once. The query sorts by the id as a number, since as text 10 would come
// before 2.
void TfrmRpgDetails3::pickOperator()
{
    const int row = stgCondition->row();
    if (row < 1) return;
    const auto chosen =
        pick(QStringLiteral("SELECT * FROM P_Operand WHERE Grp = 0 ORDER BY "
                            "CAST(id AS INTEGER)"),
             {}, QStringLiteral("name"), QStringLiteral("id"),
             {QStringLiteral("id"), QStringLiteral("name")},
             {QStringLiteral("کد"), QStringLiteral("عملگر")}, 1, t(stgCondition, row, acOperator));
    if (chosen.first.isEmpty()) return;
    const int id = trimText(chosen.first[0]).toInt();
    stgCondition->setCell(row, acOperator, trimText(chosen.first[0]));
    stgCondition->setCell(row, acOperatorName, chosen.second[0]);
    stgCondition->selectCell(row, acValue);
    // The ids go in pairs: 14 and 16 test for null, 15 and 17 for not null, 18 and 20 stand for
    // IN, 19 and 21 for NOT IN. A smaller id leaves the value cell as it is, for the user to fill.
    if (id == 14 || id == 16)
        stgCondition->setCell(row, acValue, QStringLiteral("IS NULL"));
    else if (id == 15 || id == 17)
        stgCondition->setCell(row, acValue, QStringLiteral("IS NOT NULL"));
    else if (id == 18 || id == 20)
        stgCondition->setCell(row, acValue, QStringLiteral("IN"));
    else if (id == 19 || id == 21)
        stgCondition->setCell(row, acValue, QStringLiteral("NOT IN"));
    // Operators 18 to 21 work against a second table, so the cursor goes on to that cell instead
    // of the value.
    if (id >= 18 && id <= 21) stgCondition->selectCell(row, acTable2);
    placeCalendarButton();
}

void TfrmRpgDetails3::pickConditionValue()
{
    const int row = stgCondition->row();
    if (row < 1 || t(stgCondition, row, acFieldId).isEmpty()) return;
    // Without an operator the number becomes 1000, which lies above 13 and matches none of the
    // null operators, so the method ends below without writing a value.
    const int op = t(stgCondition, row, acOperator).isEmpty()
                       ? 1000
                       : t(stgCondition, row, acOperator).toInt();
    if (op >= 18 && op <= 21) return;
    QString master;
    fieldTitle(t(stgCondition, row, acFieldId), nullptr, &master);
    // Only a coded field has a list to pick from; for the others the value is typed.
    if (trimText(master).isEmpty() || trimText(master) == QLatin1String("0")) return;
    if (op > 13) {
        if (op == 14 || op == 16) stgCondition->setCell(row, acValue, QStringLiteral("IS NULL"));
        if (op == 15 || op == 17)
            stgCondition->setCell(row, acValue, QStringLiteral("IS NOT NULL"));
        return;
    }
    QString code;
    // A picker that returns false leaves the old value in place.
    if (pickCodedValue(this, a, s, t(stgCondition, row, acFieldId).toLongLong(),
                       stgCondition->cell(row, acValue), &code))
        stgCondition->setCell(row, acValue, code);
}

// Chooses the second table for the IN operators, 18 to 21. With no current row the operator reads
// as empty and becomes 0, so the check that follows also covers that case.
void TfrmRpgDetails3::pickSecondTable()
{
    const int row = stgCondition->row();
    const int op = t(stgCondition, row, acOperator).toInt();
    if (row < 1 || op < 18 || op > 21) return;
    const auto chosen = pick(
        QStringLiteral("SELECT * FROM al_tables WHERE personneli = 1 AND "
                       "lower(table_name) <> ?"),
        {hiddenFileFor(s)}, QStringLiteral("table_title"), QStringLiteral("id"),
        {QStringLiteral("table_title"), QStringLiteral("id")},
        {QStringLiteral("نام جدول"), QStringLiteral("شناسه")}, 1, t(stgCondition, row, acTable2Id));
    if (chosen.first.isEmpty()) return;
    stgCondition->setCell(row, acTable2, u'[' + chosen.second[0] + u']');
    // The id is kept beside the bracketed title because the column picker of the second field
    // filters by it.
    stgCondition->setCell(row, acTable2Id, chosen.first[0]);
    stgCondition->selectCell(row, acField2);
}

// Fills the second table and its field together from one known relation, as an alternative to
// picking them one after the other. The dialog starts from the condition's own field and the table
// that field belongs to.
void TfrmRpgDetails3::openRelationDialogForCondition()
{
    const int row = stgCondition->row();
    if (row < 1 || t(stgCondition, row, acFile).isEmpty()) return;
    const int table = a.scalar(QStringLiteral("SELECT table_id FROM v_al_fields WHERE id = ?"),
                               {t(stgCondition, row, acFieldId).toInt()})
                          .toInt();
    TfrmRptShowRelations dialog(a, this);
    dialog.setHiddenFile(hiddenFileFor(s));
    dialog.setInputs(table, SystemId, t(stgCondition, row, acFieldId).toInt());
    dialog.exec();
    if (!dialog.accepted()) return;
    // The texts passed to value() are the keys under which the dialog hands out its results and
    // must match them to the letter. Titles and ids are written together so that the four cells
    // describe the same relation.
    stgCondition->setCell(row, acTable2, u'[' + dialog.value(QStringLiteral("جدول2")) + u']');
    stgCondition->setCell(row, acField2, dialog.value(QStringLiteral("فيلد2")));
    stgCondition->setCell(row, acTable2Id, dialog.value(QStringLiteral("کد2")));
    stgCondition->setCell(row, acField2Id, dialog.value(QStringLiteral("شناسه2")));
}

bool TfrmRpgDetails3::conditionGridKey(QKeyEvent* key)
{
    placeCalendarButton();
    const int row = stgCondition->row();
    const int cell = stgCondition->col();
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // Unlike isEnterOrSpace this also accepts the keys with Ctrl held, which the relation dialog's
    // shortcut needs.
    const bool enter =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    if (ctrl && key->key() == Qt::Key_C) {
        copyConditionRow();
        return true;
    }
    if ((key->key() == Qt::Key_F11 || (ctrl && enter)) && (cell == acTable2 || cell == acField2)) {
        openRelationDialogForCondition();
        return true;
    }
    if (cell == acValue && row >= 1) {
        // Before an operator is chosen the value cell accepts nothing: each key but the arrows and
        // Tab is used up here, Enter included, so the value picker is not reached either.
        if (t(stgCondition, row, acOperator).isEmpty())
            return !(key->key() == Qt::Key_Down || key->key() == Qt::Key_Up ||
                     key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                     key->key() == Qt::Key_Tab);
        QString master;
        if (!t(stgCondition, row, acFieldId).isEmpty())
            fieldTitle(t(stgCondition, row, acFieldId), nullptr, &master);
        const bool coded = !trimText(master).isEmpty() && trimText(master) != QLatin1String("0");
        // Keys that produce text are used up on a coded field. Arrow keys carry no text and go
        // through, as do Backspace and Enter.
        if (coded && !isEnterOrSpace(key) && !key->text().isEmpty() &&
            key->key() != Qt::Key_Backspace)
            return true; // coded values are picked, not typed
    }
    if (!isEnterOrSpace(key) || files().count() == 0) return false;
    switch (cell) {
    case acFile:
    case acTitle:
        pickConditionField();
        return true;
    case acOperatorName:
        if (!t(stgCondition, row, acFieldId).isEmpty()) pickOperator();
        return true;
    case acValue:
        if (key->key() == Qt::Key_Space) return false; // a blank may be typed
        pickConditionValue();
        return true;
    case acTable2:
        pickSecondTable();
        return true;
    case acField2:
        // The second column comes through the relation dialog; the picker shows the columns.
        if (!t(stgCondition, row, acTable2).isEmpty() &&
            !t(stgCondition, row, acTable2Id).isEmpty()) {
            const auto chosen =
                pick(QStringLiteral("SELECT v_al_fields.id, v_al_fields.field_title FROM "
                                    "v_al_fields WHERE table_id = ?"),
                     {t(stgCondition, row, acTable2Id).toInt()}, QStringLiteral("field_title"),
                     QStringLiteral("id"), {QStringLiteral("id"), QStringLiteral("field_title")},
                     {QStringLiteral("کد"), QStringLiteral("عنوان")}, 1,
                     t(stgCondition, row, acField2Id));
            if (!chosen.first.isEmpty()) {
                stgCondition->setCell(row, acField2Id, chosen.first[0]);
                stgCondition->setCell(row, acField2, fieldTitle(chosen.first[0]));
            }
        }
        return true;
    default:
        return true;
    }
}

// ---------------------------------------------------------------- relations

void TfrmRpgDetails3::pickRelationField(int cell)
{
    const int row = stgRelation->row();
    if (row < 1) return;
    // Rows must be finished in order: while an earlier relation has a blank among its first four
    // cells, no field can be picked further down.
    for (int r = 1; r < row; ++r)
        if (stgRelation->RowIncomplete(r)) return;
    const Files all = files();
    const QString other = stgRelation->cell(row, cell == arField1 ? arFile2 : arFile1);
    Files f;
    QStringList ids;
    for (int i = 0; i < all.count(); ++i) {
        // In manual mode the file on the other side of the row is left out, so a file is not
        // related to itself. In automatic mode all files stay, and the procedure below narrows the
        // fields instead.
        if (!chkAuto->isChecked() && all.alias[i] == other) continue;
        f.alias << all.alias[i];
        f.tableId << all.tableId[i];
        f.join << all.join[i];
        ids << all.tableId[i];
    }
    if (f.count() == 0) return;
    QVariantList params;
    QString sql = fileBranches(f, &params);
    if (chkAuto->isChecked()) {
        // The procedure gets the table ids joined by commas and returns field ids in the same
        // form. Parts that are not whole numbers are dropped: "12,x,40" gives 12 and 40.
        const db::ProcResult r = a.call(QStringLiteral("Get_RelationCodes"),
                                        {{QStringLiteral("@TableList"), ids.join(u',')}});
        const QString codes = r.resultSets.isEmpty() || r.rows().isEmpty()
                                  ? QString()
                                  : trimText(r.rows()[0].text(QStringLiteral("F1")));
        QVariantList idList;
        for (const QString& c : codes.split(u',', Qt::SkipEmptyParts))
            if (bool ok = false; c.trimmed().toInt(&ok), ok) idList << c.trimmed().toInt();
        // With no usable ids the list stays unfiltered, since an empty IN () is not valid SQL.
        if (!idList.isEmpty()) {
            sql = QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") A WHERE id IN (") +
                  QStringList(idList.size(), QStringLiteral("?")).join(u',') + u')';
            // The ids are added last because their placeholders follow those of the inner query:
            // two files and three ids make six values and then three.
            params += idList;
        }
    }
    const auto chosen = pick(sql, params, QStringLiteral("table_title"), QStringLiteral("id"),
                             {QStringLiteral("id"), QStringLiteral("field_title"),
                              QStringLiteral("table_id"), QStringLiteral("table_title")},
                             {QStringLiteral("کد"), QStringLiteral("عنوان"),
                              QStringLiteral("کد پرونده"), QStringLiteral("عنوان پرونده")},
                             1, QString());
    if (chosen.first.isEmpty()) return;
    const bool first = cell == arField1;
    stgRelation->setCell(row, first ? arFile1 : arFile2, chosen.second[0]);
    stgRelation->setCell(row, first ? arField1Id : arField2Id, chosen.first[0]);
    stgRelation->setCell(row, cell, fieldTitle(chosen.first[0]));
    stgRelation->setFocus();
    // The cursor ends on the second field for either side, so after the first one the next Enter
    // goes on to complete the pair.
    stgRelation->selectCell(row, arField2);
}

// Entering the relation grid: a data row at least, a blank last row, current in its first
// column.
void TfrmRpgDetails3::enterRelationGrid()
{
    if (stgRelation->dataRows() == 0) stgRelation->setDataRows(1);
    const int last = stgRelation->dataRows();
    // The row is added with setDataRows and not AppendBlankRow, which would first remove an
    // unfinished relation. At the row limit no row is added and no message is shown.
    if (!trimText(stgRelation->cell(last, arFile1)).isEmpty() &&
        last < ReportDesignGrid::kMaxDataRows)
        stgRelation->setDataRows(last + 1);
    stgRelation->selectCell(stgRelation->dataRows(), arField1);
}

bool TfrmRpgDetails3::relationGridKey(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Escape) {
        // The message is only a notice; the panel closes whether or not the relations are
        // complete.
        if (!RelationsComplete())
            ShowPersianMessage(QStringLiteral("ارتباطات بين جداول تکميل نشده است"));
        // The panels are enabled before the focus moves, because Qt gives no focus to a disabled
        // widget.
        setPanelsEnabled(true);
        pnlRelation->hide();
        stgFieldList->setFocus();
        stgRelation->AppendBlankRow();
        return true;
    }
    if (isEnterOrSpace(key) && (stgRelation->col() == arField1 || stgRelation->col() == arField2)) {
        pickRelationField(stgRelation->col());
        return true;
    }
    return false;
}

} // namespace reports
