// The three grids of the advanced designer: columns, conditions and relations.

#include "core/jalali.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "platform/trim.h"
#include "reports/report_design_adv_form.h"
#include "reports/report_design_grid.h"
#include "reports/report_formula_dialog.h"
#include "reports/report_relations_dialog.h"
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

const QStringList kFunctions{QStringLiteral("جمع"), QStringLiteral("تعداد"),
                             QStringLiteral("بيشينه"), QStringLiteral("کمينه"),
                             QStringLiteral("ميانگين")};
const QString kAscending = QStringLiteral("صعودي");
const QString kDescending = QStringLiteral("نزولي");
const QString kPaging = QStringLiteral("دسته بندي");

bool isEnterOrSpace(const QKeyEvent* k)
{
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space) &&
           !(k->modifiers() & Qt::ControlModifier);
}

QString t(const ReportDesignGrid* g, int row, int cell)
{
    return trimText(g->cell(row, cell));
}

// The dictionary type of a column as the grid's code.
QString WriteDataType(const QString& dataType, const QString& masterField)
{
    if (!trimText(masterField).isEmpty() && trimText(masterField) != QLatin1String("0"))
        return QStringLiteral("d");
    const QString type = trimText(dataType).toLower();
    if (type == QLatin1String("float") || type == QLatin1String("longint") ||
        type == QLatin1String("int") || type == QLatin1String("bit"))
        return QStringLiteral("N");
    if (type == QLatin1String("string") || type == QLatin1String("memo")) return QStringLiteral("A");
    if (type == QLatin1String("datetime")) return QStringLiteral("dte");
    return {};
}

// The branches "fields of each file" of the pickers, with bound ids and aliases.
QString fileBranches(const Files& f, QVariantList* params, bool withType = false)
{
    QStringList parts;
    for (int i = 0; i < f.count(); ++i) {
        parts << QStringLiteral("SELECT v_al_fields.id, v_al_fields.field_title, CAST(? AS "
                                "INTEGER) AS table_id, CAST(? AS VARCHAR(200)) AS table_title%1 "
                                "FROM v_al_fields WHERE table_id = ?")
                     .arg(withType ? QStringLiteral(", datatype") : QString());
        *params << f.tableId[i].toInt() << f.alias[i] << f.tableId[i].toInt();
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

} // namespace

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
    for (int r = 1; r <= stgFieldList->dataRows(); ++r)
        if (!t(stgFieldList, r, fSerial).isEmpty()) stgFieldList->setCell(r, fSerial, QString::number(r));
}

void TfrmRpgDetails3::CompactSortNumbers()
{
    QList<QPair<int, int>> sorted; // value, row
    for (int r = 1; r <= stgFieldList->dataRows(); ++r) {
        bool ok = false;
        const int v = t(stgFieldList, r, fSort).toInt(&ok);
        if (ok) sorted << qMakePair(v, r);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [value, row] : sorted) {
        int n = 1;
        for (;; ++n) {
            bool used = false;
            for (int r = 1; r <= stgFieldList->dataRows() && !used; ++r)
                used = r != row && t(stgFieldList, r, fSort) == QString::number(n);
            if (!used) break;
        }
        if (n < value) stgFieldList->setCell(row, fSort, QString::number(n));
    }
}

void TfrmRpgDetails3::placeFormulaButton()
{
    const int row = stgFieldList->row();
    lblCalculate->setText(row >= 1 ? stgFieldList->cell(row, fFormula) : QString());
    if (row >= 1 && t(stgFieldList, row, fKind) == QLatin1String("1")) {
        stgFieldList->placeCellButton(QStringLiteral("btnCalculate"), row, fFormula, 10);
    } else {
        stgFieldList->hideCellButton(QStringLiteral("btnCalculate"));
    }
}

void TfrmRpgDetails3::leaveFieldGrid()
{
    CompactSortNumbers();
    RenumberSerials();
    stgFieldList->RemoveIncompleteRows(2);
}

void TfrmRpgDetails3::pickFields()
{
    const Files f = files();
    if (f.count() == 0) return;
    QVariantList params;
    const QString sql = QStringLiteral("SELECT -1 AS id, 'فيلد محاسباتي' AS field_title, -1 AS "
                                       "table_id, '[محاسبات] ' AS table_title UNION ALL ") +
                        fileBranches(f, &params);
    const int row = qMax(1, stgFieldList->row());
    const auto chosen = pick(sql, params, QStringLiteral("table_title"), QStringLiteral("id"),
                             {QStringLiteral("id"), QStringLiteral("field_title"),
                              QStringLiteral("table_id"), QStringLiteral("table_title")},
                             {QStringLiteral("کد"), QStringLiteral("عنوان"),
                              QStringLiteral("کد پرونده"), QStringLiteral("عنوان پرونده")},
                             2, t(stgFieldList, row, fFieldId));
    if (chosen.first.isEmpty()) return;
    if (stgFieldList->dataRows() == 0) stgFieldList->setDataRows(1);
    stgFieldList->selectCell(row, stgFieldList->col());
    for (int i = 0; i < chosen.first.size(); ++i) {
        const int target = stgFieldList->InsertRowAfter(stgFieldList->row());
        if (target < 0) break;
        const QString id = chosen.first[i];
        stgFieldList->setCell(target, fFile, chosen.second.value(i));
        stgFieldList->setCell(target, fFieldId, id);
        stgFieldList->setCell(target, fKind, QString());
        if (id != QLatin1String("-1")) {
            QString type, master, tableTitle;
            stgFieldList->setCell(target, fTitle, fieldTitle(id, &type, &master, &tableTitle));
            stgFieldList->setCell(target, fType, WriteDataType(type, master));
            if (t(stgFieldList, target, fFile).isEmpty())
                stgFieldList->setCell(target, fFile, u'[' + tableTitle + u']');
        } else {
            stgFieldList->setCell(target, fTitle, QStringLiteral("محاسبات"));
            stgFieldList->setCell(target, fType, QStringLiteral("N"));
            stgFieldList->setCell(target, fKind, QStringLiteral("1"));
        }
        stgFieldList->selectCell(target, stgFieldList->col());
    }
    for (int r = 1; r <= stgFieldList->dataRows(); ++r)
        stgFieldList->setCell(r, fSerial, QString::number(r));
    stgFieldList->setFocus();
    placeFormulaButton();
}

void TfrmRpgDetails3::btnCalculateClick()
{
    const int row = stgFieldList->row();
    if (row < 1) return;
    QStringList titles, sqlNames;
    for (int r = 1; r <= stgFieldList->dataRows(); ++r) {
        if (t(stgFieldList, r, fSerial).isEmpty() || t(stgFieldList, r, fKind) == QLatin1String("1"))
            continue;
        if (t(stgFieldList, r, fType) != QLatin1String("N")) continue;
        const QString alias = stgFieldList->cell(r, fFile);
        const QString name =
            a.scalar(QStringLiteral("SELECT field_name FROM v_al_fields WHERE id = ?"),
                     {t(stgFieldList, r, fFieldId).toInt()})
                .toString();
        titles << alias + QStringLiteral(".[") + stgFieldList->cell(r, fTitle) + u']';
        sqlNames << alias + QStringLiteral(".[") + name + u']';
    }
    TFrmRepFormula dialog(this);
    dialog.setFields(titles, sqlNames);
    // Any column of the report's files may be named, as the save reads them.
    const Files f = files();
    dialog.setResolver([this, f](const QString& alias, const QString& field, QString* why)
                           -> std::optional<server::ReportColumnRef> {
        const int i = int(f.alias.indexOf(u'[' + alias + u']'));
        if (i >= 0 && a.scalar(QStringLiteral("SELECT COUNT(*) FROM v_al_fields WHERE table_id = ? "
                                              "AND LOWER(field_name) = LOWER(?)"),
                               {f.tableId[i].toInt(), field})
                              .toInt() > 0)
            return server::ReportColumnRef{i, field};
        *why = QStringLiteral("ستون %1.%2 در پرونده هاي گزارش نيست").arg(alias, field);
        return std::nullopt;
    });
    dialog.setFormula(stgFieldList->cell(row, fFormula));
    dialog.exec();
    if (!dialog.accepted()) return;
    stgFieldList->setCell(row, fFormula, dialog.formula());
    stgFieldList->setCell(row, fSqlFormula, dialog.sqlFormula());
    lblCalculate->setText(dialog.formula());
}

void TfrmRpgDetails3::fieldCellAction(int cell)
{
    const int row = stgFieldList->row();
    if (row < 1 || files().count() == 0) return;
    if (cell <= fTitle) {
        pickFields();
        return;
    }
    if (t(stgFieldList, row, fFile).isEmpty()) return;
    const bool computed = t(stgFieldList, row, fKind) == QLatin1String("1");
    const QString type = t(stgFieldList, row, fType);
    const QString function = t(stgFieldList, row, fFunction);
    switch (cell) {
    case fType: {
        if (computed || type == QLatin1String("dte")) break;
        const QString next = type == QLatin1String("N")   ? QStringLiteral("H")
                             : type == QLatin1String("H") ? QStringLiteral("A")
                             : type == QLatin1String("A") ? QStringLiteral("d")
                             : type == QLatin1String("d") ? QStringLiteral("N")
                                                          : QStringLiteral("H");
        stgFieldList->setCell(row, fType, next);
        if (next != QLatin1String("N") && !function.isEmpty() &&
            function != QStringLiteral("تعداد"))
            stgFieldList->setCell(row, fFunction, QString());
        break;
    }
    case fSort:
        if (!t(stgFieldList, row, fSort).isEmpty()) {
            stgFieldList->setCell(row, fSort, QString());
            stgFieldList->setCell(row, fSortType, QString());
            stgFieldList->setCell(row, fPaging, QString());
        } else {
            int n = 1;
            for (;; ++n) {
                bool used = false;
                for (int r = 1; r <= stgFieldList->dataRows() && !used; ++r)
                    used = t(stgFieldList, r, fSort) == QString::number(n);
                if (!used) break;
            }
            stgFieldList->setCell(row, fSort, QString::number(n));
            stgFieldList->setCell(row, fSortType, kAscending);
        }
        break;
    case fSortType:
        if (!t(stgFieldList, row, fSortType).isEmpty())
            stgFieldList->setCell(row, fSortType,
                                  t(stgFieldList, row, fSortType) == kAscending ? kDescending
                                                                                : kAscending);
        break;
    case fPaging:
        if (function.isEmpty() && !t(stgFieldList, row, fSort).isEmpty()) {
            stgFieldList->setCell(row, fPaging,
                                  t(stgFieldList, row, fPaging).isEmpty() ? kPaging : QString());
            stgFieldList->setCell(row, fHidden, QString());
        }
        break;
    case fFunction:
        if (!t(stgFieldList, row, fPaging).isEmpty()) break;
        if (type == QLatin1String("N")) {
            const int i = int(kFunctions.indexOf(function));
            stgFieldList->setCell(row, fFunction,
                                  i + 1 < kFunctions.size() ? kFunctions[i + 1] : QString());
        } else {
            stgFieldList->setCell(row, fFunction,
                                  function.isEmpty() ? QStringLiteral("تعداد") : QString());
        }
        stgFieldList->setCell(row, fHidden, QString());
        break;
    case fFormula:
        if (computed) btnCalculateClick();
        break;
    case fHidden:
        if (t(stgFieldList, row, fPaging).isEmpty() && function.isEmpty())
            stgFieldList->setCell(row, fHidden,
                                  t(stgFieldList, row, fHidden).isEmpty() ? QStringLiteral("*")
                                                                          : QString());
        break;
    default:
        break;
    }
}

bool TfrmRpgDetails3::fieldGridKey(QKeyEvent* key)
{
    placeFormulaButton();
    const int row = stgFieldList->row();
    const int cell = stgFieldList->col();
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_F2) {
        if (cell == fTitle && row >= 1) {
            stgFieldList->setCell(row, cell, stgFieldList->cell(row, cell));
            stgFieldList->editItem(stgFieldList->item(row - 1, cell));
        }
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        if (row >= 1) stgFieldList->setCell(row, fFormula, QString());
        placeFormulaButton();
        return true;
    }
    if (ctrl && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        const bool up = key->key() == Qt::Key_Up;
        if (row < 1 || t(stgFieldList, row, fTitle).isEmpty()) return true;
        if (up && row > 1) stgFieldList->SwapRows(row, row - 1, true);
        else if (!up && row < stgFieldList->dataRows() && !t(stgFieldList, row + 1, fTitle).isEmpty())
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
    const int row = stgCondition->row();
    if (row >= 1 && !t(stgCondition, row, cOperator).isEmpty() &&
        comparesValue(stgCondition->cell(row, cOperator)) &&
        !t(stgCondition, row, cDataType).compare(QLatin1String("datetime"), Qt::CaseInsensitive))
        stgCondition->placeCellButton(QStringLiteral("btnCalendar"), row, cValue);
    else
        stgCondition->hideCellButton(QStringLiteral("btnCalendar"));
}

void TfrmRpgDetails3::leaveConditionGrid()
{
    Rows rows = stgCondition->allRows();
    int bad = 0;
    const bool dates = DatesValid(rows, &bad);
    const bool whole = IntegersValid(rows, &bad);
    stgCondition->hideCellButton(QStringLiteral("btnCalendar"));
    for (int r = 1; r < rows.size(); ++r)
        stgCondition->setCell(r, cValue, rows[r].value(cValue));
    if (dates && whole) return;
    QString text = QStringLiteral("ليست خطا");
    if (!dates) text += QStringLiteral("\n\rتاريخ وارد شده صحيح نمي باشد");
    if (!whole) text += QStringLiteral("\n\rنوع وارد شده بايد عدد صحيح باشد");
    // Shown after the focus has settled, so that the box does not steal it back.
    QMetaObject::invokeMethod(this, [text] { ShowPersianMessage(text); }, Qt::QueuedConnection);
}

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
                             1, t(stgCondition, row, cFieldId));
    if (chosen.first.isEmpty()) return;
    const QString id = chosen.first[0];
    stgCondition->setCell(row, cFile, chosen.second[0]);
    stgCondition->setCell(row, cFieldId, id);
    QString type, master, tableTitle;
    stgCondition->setCell(row, cTitle, fieldTitle(id, &type, &master, &tableTitle));
    stgCondition->setCell(row, cDataType, type);
    if (t(stgCondition, row, cNumber).isEmpty())
        stgCondition->setCell(row, cNumber, NextConditionNumber(stgCondition->allRows()));
    stgCondition->setCell(row, cOperatorName, QString());
    stgCondition->setCell(row, cValue, QString());
    if (t(stgCondition, row, cFile).isEmpty())
        stgCondition->setCell(row, cFile, u'[' + tableTitle + u']');
    stgCondition->setFocus();
    stgCondition->selectCell(row, cOperatorName);
    placeCalendarButton();
}

void TfrmRpgDetails3::pickOperator()
{
    const int row = stgCondition->row();
    if (row < 1) return;
    const auto chosen = pick(QStringLiteral("SELECT * FROM P_Operand WHERE Grp = 0"), {},
                             QStringLiteral("name"), QStringLiteral("id"),
                             {QStringLiteral("id"), QStringLiteral("name")},
                             {QStringLiteral("کد"), QStringLiteral("عملگر")}, 1,
                             t(stgCondition, row, cOperator));
    if (chosen.first.isEmpty()) return;
    const int id = trimText(chosen.first[0]).toInt();
    stgCondition->setCell(row, cOperator, trimText(chosen.first[0]));
    stgCondition->setCell(row, cOperatorName, chosen.second[0]);
    stgCondition->selectCell(row, cValue);
    if (id == 14 || id == 16) stgCondition->setCell(row, cValue, QStringLiteral("IS NULL"));
    else if (id == 15 || id == 17) stgCondition->setCell(row, cValue, QStringLiteral("IS NOT NULL"));
    else if (id == 18 || id == 20) stgCondition->setCell(row, cValue, QStringLiteral("IN"));
    else if (id == 19 || id == 21) stgCondition->setCell(row, cValue, QStringLiteral("NOT IN"));
    if (id >= 18 && id <= 21) stgCondition->selectCell(row, cTable2);
    placeCalendarButton();
}

void TfrmRpgDetails3::pickConditionValue()
{
    const int row = stgCondition->row();
    if (row < 1 || t(stgCondition, row, cFieldId).isEmpty()) return;
    const int op = t(stgCondition, row, cOperator).isEmpty() ? 1000
                                                             : t(stgCondition, row, cOperator).toInt();
    if (op >= 18 && op <= 21) return;
    QString master;
    fieldTitle(t(stgCondition, row, cFieldId), nullptr, &master);
    if (trimText(master).isEmpty() || trimText(master) == QLatin1String("0")) return;
    if (op > 13) {
        if (op == 14 || op == 16) stgCondition->setCell(row, cValue, QStringLiteral("IS NULL"));
        if (op == 15 || op == 17) stgCondition->setCell(row, cValue, QStringLiteral("IS NOT NULL"));
        return;
    }
    const db::Rows m = a.query(
        QStringLiteral("SELECT VW_al_tables_Forms.table_name, v_al_fields.table_id, "
                       "v_al_fields.field_name FROM v_al_fields INNER JOIN VW_al_tables_Forms ON "
                       "VW_al_tables_Forms.id = v_al_fields.table_id WHERE v_al_fields.id = ?"),
        {trimText(master).toInt()});
    if (m.isEmpty()) return;
    const QString table = trimText(m[0].text(QStringLiteral("table_name")));
    const QString key = trimText(m[0].text(QStringLiteral("field_name")));
    const QString title =
        trimText(a.scalar(QStringLiteral("SELECT field_name FROM v_al_fields WHERE identifier = 1 "
                                         "AND table_id = ?"),
                          {m[0].integer(QStringLiteral("table_id"))})
                     .toString());
    if (!db::Dialect::isPlainIdentifier(table) || !db::Dialect::isPlainIdentifier(key) ||
        !db::Dialect::isPlainIdentifier(title))
        return;
    const db::Dialect& d = a.dialect();
    const QString sql = QStringLiteral("SELECT DISTINCT %1, %2 FROM %3")
                            .arg(d.quoteIdentifier(title), d.quoteIdentifier(key),
                                 d.quoteIdentifier(table));
    const auto chosen = pick(sql, {}, title.toLower(), key.toLower(),
                             {title.toLower(), key.toLower()},
                             {QStringLiteral("عنوان"), QStringLiteral("کد")}, 1, QString());
    if (!chosen.first.isEmpty()) stgCondition->setCell(row, cValue, chosen.first[0]);
}

void TfrmRpgDetails3::pickSecondTable()
{
    const int row = stgCondition->row();
    const int op = t(stgCondition, row, cOperator).toInt();
    if (row < 1 || op < 18 || op > 21) return;
    const auto chosen = pick(QStringLiteral("SELECT * FROM al_tables WHERE personneli = 1"), {},
                             QStringLiteral("table_title"), QStringLiteral("id"),
                             {QStringLiteral("table_title"), QStringLiteral("id")},
                             {QStringLiteral("نام جدول"), QStringLiteral("شناسه")}, 1,
                             t(stgCondition, row, cTable2Id));
    if (chosen.first.isEmpty()) return;
    stgCondition->setCell(row, cTable2, u'[' + chosen.second[0] + u']');
    stgCondition->setCell(row, cTable2Id, chosen.first[0]);
    stgCondition->selectCell(row, cField2);
}

void TfrmRpgDetails3::openRelationDialogForCondition()
{
    const int row = stgCondition->row();
    if (row < 1 || t(stgCondition, row, cFile).isEmpty()) return;
    const int table =
        a.scalar(QStringLiteral("SELECT table_id FROM v_al_fields WHERE id = ?"),
                 {t(stgCondition, row, cFieldId).toInt()})
            .toInt();
    TfrmRptShowRelations dialog(a, this);
    dialog.setInputs(table, SystemId, t(stgCondition, row, cFieldId).toInt());
    dialog.exec();
    if (!dialog.accepted()) return;
    stgCondition->setCell(row, cTable2, u'[' + dialog.value(QStringLiteral("جدول2")) + u']');
    stgCondition->setCell(row, cField2, dialog.value(QStringLiteral("فيلد2")));
    stgCondition->setCell(row, cTable2Id, dialog.value(QStringLiteral("کد2")));
    stgCondition->setCell(row, cField2Id, dialog.value(QStringLiteral("شناسه2")));
}

bool TfrmRpgDetails3::conditionGridKey(QKeyEvent* key)
{
    placeCalendarButton();
    const int row = stgCondition->row();
    const int cell = stgCondition->col();
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                       key->key() == Qt::Key_Space;
    if (ctrl && key->key() == Qt::Key_C) {
        copyConditionRow();
        return true;
    }
    if ((key->key() == Qt::Key_F11 || (ctrl && enter)) && (cell == cTable2 || cell == cField2)) {
        openRelationDialogForCondition();
        return true;
    }
    if (cell == cValue && row >= 1) {
        if (t(stgCondition, row, cOperator).isEmpty()) return !(key->key() == Qt::Key_Down ||
                                                                key->key() == Qt::Key_Up ||
                                                                key->key() == Qt::Key_Left ||
                                                                key->key() == Qt::Key_Right ||
                                                                key->key() == Qt::Key_Tab);
        QString master;
        if (!t(stgCondition, row, cFieldId).isEmpty())
            fieldTitle(t(stgCondition, row, cFieldId), nullptr, &master);
        const bool coded = !trimText(master).isEmpty() && trimText(master) != QLatin1String("0");
        if (coded && !isEnterOrSpace(key) && !key->text().isEmpty() &&
            key->key() != Qt::Key_Backspace)
            return true; // coded values are picked, not typed
    }
    if (!isEnterOrSpace(key) || files().count() == 0) return false;
    switch (cell) {
    case cFile:
    case cTitle:
        pickConditionField();
        return true;
    case cOperatorName:
        if (!t(stgCondition, row, cFieldId).isEmpty()) pickOperator();
        return true;
    case cValue:
        if (key->key() == Qt::Key_Space) return false; // a blank may be typed
        pickConditionValue();
        return true;
    case cTable2:
        pickSecondTable();
        return true;
    case cField2:
        // The second column comes through the relation dialog; the picker shows the columns.
        if (!t(stgCondition, row, cTable2).isEmpty() && !t(stgCondition, row, cTable2Id).isEmpty()) {
            const auto chosen =
                pick(QStringLiteral("SELECT v_al_fields.id, v_al_fields.field_title FROM "
                                    "v_al_fields WHERE table_id = ?"),
                     {t(stgCondition, row, cTable2Id).toInt()}, QStringLiteral("field_title"),
                     QStringLiteral("id"), {QStringLiteral("id"), QStringLiteral("field_title")},
                     {QStringLiteral("کد"), QStringLiteral("عنوان")}, 1,
                     t(stgCondition, row, cField2Id));
            if (!chosen.first.isEmpty()) {
                stgCondition->setCell(row, cField2Id, chosen.first[0]);
                stgCondition->setCell(row, cField2, fieldTitle(chosen.first[0]));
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
    for (int r = 1; r < row; ++r)
        if (stgRelation->RowIncomplete(r)) return;
    const Files all = files();
    const QString other = stgRelation->cell(row, cell == rField1 ? rFile2 : rFile1);
    Files f;
    QStringList ids;
    for (int i = 0; i < all.count(); ++i) {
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
        const db::ProcResult r = a.call(QStringLiteral("Get_RelationCodes"),
                                        {{QStringLiteral("@TableList"), ids.join(u',')}});
        const QString codes = r.resultSets.isEmpty() || r.rows().isEmpty()
                                  ? QString()
                                  : trimText(r.rows()[0].text(QStringLiteral("F1")));
        QVariantList idList;
        for (const QString& c : codes.split(u',', Qt::SkipEmptyParts))
            if (bool ok = false; c.trimmed().toInt(&ok), ok) idList << c.trimmed().toInt();
        if (!idList.isEmpty()) {
            sql = QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") A WHERE id IN (") +
                  QStringList(idList.size(), QStringLiteral("?")).join(u',') + u')';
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
    const bool first = cell == rField1;
    stgRelation->setCell(row, first ? rFile1 : rFile2, chosen.second[0]);
    stgRelation->setCell(row, first ? rField1Id : rField2Id, chosen.first[0]);
    stgRelation->setCell(row, cell, fieldTitle(chosen.first[0]));
    stgRelation->setFocus();
    stgRelation->selectCell(row, rField2);
}

bool TfrmRpgDetails3::relationGridKey(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Escape) {
        if (!RelationsComplete())
            ShowPersianMessage(QStringLiteral("ارتباطات بين جداول تکميل نشده است"));
        setPanelsEnabled(true);
        pnlRelation->hide();
        stgFieldList->setFocus();
        stgRelation->AppendBlankRow();
        return true;
    }
    if (isEnterOrSpace(key) && (stgRelation->col() == rField1 || stgRelation->col() == rField2)) {
        pickRelationField(stgRelation->col());
        return true;
    }
    return false;
}

} // namespace reports
