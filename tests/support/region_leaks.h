#pragma once

// What a user of one region may neither see nor write of another: the person and unit codes of
// that region found in the cells, items and texts of a window, and a digest of its rows.

#include "core/region_scope.h"
#include "db/connection.h"
#include "db/db_error.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>
#include <algorithm>

namespace rztest
{

struct OtherRegion {
    int region = 0;
    // Its person codes and unit codes of seven digits or more (shorter numbers are too common
    // to tell apart from counts and hours).
    QSet<QString> codes;
    // A person and a unit whose names no row of another region shares.
    QString personCode, personName;
    QString unitCode, unitName;

    static OtherRegion read(db::Connection& a, int region)
    {
        OtherRegion o;
        o.region = region;
        const auto add = [&](const QString& sql) {
            const db::Rows rows = a.query(sql, {region});
            for (const QVariantList& v : rows.values) {
                const QString code = v.value(0).toString().trimmed();
                if (code.size() >= 7) o.codes.insert(code);
            }
        };
        add(QStringLiteral("SELECT f_cod FROM p_master_1 WHERE f_mna = ?"));
        add(QStringLiteral("SELECT id FROM b_orgs WHERE region_id = ?"));
        const db::Rows person = a.query(
            QStringLiteral("SELECT p.code, p.fullname FROM b_personnels_v p WHERE p.region_id = ? "
                           "AND p.code >= 1000000 AND NOT EXISTS (SELECT 1 FROM b_personnels_v q "
                           "WHERE q.fullname = p.fullname AND q.code <> p.code) ORDER BY p.code "
                           "LIMIT 1"),
            {region});
        if (!person.isEmpty()) {
            o.personCode = person.value(0, 0).toString();
            o.personName = person.value(0, 1).toString().trimmed();
        }
        const db::Rows unit = a.query(
            QStringLiteral("SELECT o.id, o.name FROM b_orgs o WHERE o.region_id = ? AND NOT "
                           "EXISTS (SELECT 1 FROM b_orgs q WHERE q.name = o.name AND q.id <> o.id) "
                           "ORDER BY o.id LIMIT 1"),
            {region});
        if (!unit.isEmpty()) {
            o.unitCode = unit.value(0, 0).toString();
            o.unitName = unit.value(0, 1).toString().trimmed();
        }
        return o;
    }

    // What in `text` belongs to the region: a code other than `typed`, or `typedName`.
    QStringList foundIn(const QString& text, const QString& typed = {},
                        const QString& typedName = {}) const
    {
        QStringList out;
        static const QRegularExpression digits(QStringLiteral("\\d{7,}"));
        for (auto it = digits.globalMatch(text); it.hasNext();) {
            const QString code = it.next().captured();
            if (code != typed && codes.contains(code)) out << code;
        }
        if (!typedName.isEmpty() && text.contains(typedName)) out << typedName;
        return out;
    }
};

// Every cell of the item views (the columns a table shows), every item of the lists, and the
// texts of the labels and edits of `window` that show something of `other`; each as
// "what: text".
inline QStringList regionLeaks(QWidget* window, const OtherRegion& other, const QString& typed = {},
                               const QString& typedName = {})
{
    QStringList out;
    const auto judge = [&](const QString& where, const QString& text) {
        const QStringList found = other.foundIn(text, typed, typedName);
        if (!found.isEmpty()) out << where + QStringLiteral(": ") + text.left(120);
    };
    const auto nameOf = [](QObject* o) {
        return QLatin1String(o->metaObject()->className()) + u' ' + o->objectName();
    };
    QList<QAbstractItemView*> views = window->findChildren<QAbstractItemView*>();
    if (auto* self = qobject_cast<QAbstractItemView*>(window)) views.prepend(self);
    for (QAbstractItemView* view : views) {
        QAbstractItemModel* model = view->model();
        if (!model) continue;
        const QModelIndex root = view->rootIndex();
        for (int i = 0; i < 200 && model->canFetchMore(root); ++i)
            model->fetchMore(root);
        auto* table = qobject_cast<QTableView*>(view);
        auto* tree = qobject_cast<QTreeView*>(view);
        const int rows = qMin(model->rowCount(root), 20000);
        const int columns = model->columnCount(root);
        for (int c = 0; c < columns; ++c) {
            if ((table && table->isColumnHidden(c)) || (tree && tree->isColumnHidden(c))) continue;
            for (int r = 0; r < rows; ++r) {
                const QString text = model->index(r, c, root).data(Qt::DisplayRole).toString();
                if (text.size() < 7 && typedName.isEmpty()) continue;
                judge(nameOf(view) + QStringLiteral(" row %1 column %2").arg(r).arg(c), text);
                if (out.size() > 40) return out;
            }
        }
    }
    for (QComboBox* box : window->findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            judge(nameOf(box) + QStringLiteral(" item %1").arg(i),
                  box->itemText(i) + u' ' + box->itemData(i).toString());
    for (QLabel* label : window->findChildren<QLabel*>())
        judge(nameOf(label), label->text());
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(edit->parentWidget())) judge(nameOf(edit), edit->text());
    for (QPlainTextEdit* memo : window->findChildren<QPlainTextEdit*>())
        judge(nameOf(memo), memo->toPlainText());
    for (QTextEdit* memo : window->findChildren<QTextEdit*>())
        judge(nameOf(memo), memo->toPlainText());
    out.removeDuplicates();
    return out;
}

// A digest of the region's rows: each table of the dictionary with a region field, and the
// letters of any region that name the region's persons or units. Compared before and after, it
// tells which of them a user wrote.
inline QHash<QString, QByteArray> regionDigest(db::Connection& a, int region)
{
    QHash<QString, QByteArray> out;
    const auto digest = [&](const QString& name, const QString& sql, const QVariantList& values) {
        db::Rows rows;
        try {
            rows = a.query(sql, values);
        } catch (const db::DbError&) {
            return; // a dictionary entry without a table of its own
        }
        QStringList lines;
        for (const QVariantList& v : rows.values) {
            QStringList cells;
            for (const QVariant& cell : v)
                cells << cell.toString();
            lines << cells.join(QChar(0x1f));
        }
        std::sort(lines.begin(), lines.end());
        out.insert(name,
                   QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha1));
    };
    const db::Rows tables = a.query(QStringLiteral(
        "SELECT table_name FROM al_tables WHERE region_field IS NOT NULL AND region_field <> '' "
        "ORDER BY table_name"));
    for (const QVariantList& v : tables.values) {
        const QString table = v.value(0).toString().trimmed().toLower();
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        if (!plain.match(table).hasMatch()) continue;
        const foundation::RegionRows kept(a, table, region);
        if (!kept.limited()) continue;
        digest(table, QStringLiteral("SELECT * FROM %1 WHERE ").arg(table) + kept.condition(),
               kept.values());
    }
    const QString persons = QStringLiteral("(SELECT f_cod FROM p_master_1 WHERE f_mna = ?)");
    const QString units = QStringLiteral("(SELECT id FROM b_orgs WHERE region_id = ?)");
    digest(QStringLiteral("letters naming its persons"),
           QStringLiteral("SELECT * FROM b_significations_head WHERE personnel_id IN ") + persons,
           {region});
    digest(QStringLiteral("letter rows at its units"),
           QStringLiteral("SELECT * FROM b_significations_detail WHERE org_id IN ") + units,
           {region});
    digest(QStringLiteral("year letters naming its persons or units"),
           QStringLiteral("SELECT * FROM b_significations WHERE personnel_id IN ") + persons +
               QStringLiteral(" OR org_id IN ") + units,
           {region, region});
    return out;
}

} // namespace rztest
