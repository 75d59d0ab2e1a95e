/*
 * Base for tests that need a small data dictionary. SetUp creates two real tables and then
 * describes them in al_tables and al_fields through table() and field(), so that code reading the
 * dictionary finds columns, titles, a master reference and a sequence name. UnexpectedModals
 * stands apart from the database: it polls for modal dialogs and closes them, and the test
 * compares its list afterwards.
 */
#pragma once

#include "db/connection.h"
#include "support/db_fixture.h"
#include "support/modal_answer.h"
#include "support/modal_answers.h" // answerInOrder

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace rztest
{

// A described master table and a described table of items that refers to it, with a sequence
// for the items' key and a hidden region column.
class DictTest : public DbTest
{
protected:
    // A field's id is its table's id times 100 plus a running number, so 9002 has 900201 to
    // 900206. Keep the table ids below 10000: the test of the system tables counts up to there.
    static constexpr int kMaster = 9001;
    static constexpr int kItems = 9002;
    static constexpr int kMasterCode = 900101;
    static constexpr int kItemId = 900201;
    static constexpr int kItemTitle = 900202;
    static constexpr int kItemMaster = 900203;
    static constexpr int kItemAmount = 900204;

    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        a().exec(QStringLiteral("CREATE TABLE t_master (code INTEGER NOT NULL PRIMARY KEY, "
                                "name VARCHAR(100), kind INTEGER)"));
        // The check on amount gives tests a row the database refuses, such as an import with -5.
        a().exec(QStringLiteral(
            "CREATE TABLE t_items (id INTEGER NOT NULL PRIMARY KEY, title VARCHAR(100), "
            "master_code INTEGER, amount INTEGER CHECK (amount >= 0), region_id INTEGER, "
            "lastuser INTEGER)"));
        table(kMaster, "t_master", u"جدول پايه");
        table(kItems, "t_items", u"اقلام");
        field(kMasterCode, kMaster, "code", u"كد", "int");
        field(900102, kMaster, "name", u"نام", "string", 0, true);
        field(900103, kMaster, "kind", u"نوع", "int", 0, true);
        field(kItemId, kItems, "id", u"شماره", "int", 0, false, "seq_items");
        field(kItemTitle, kItems, "title", u"عنوان", "string");
        field(kItemMaster, kItems, "master_code", u"پايه", "int", kMasterCode);
        field(kItemAmount, kItems, "amount", u"مقدار", "int");
        field(900205, kItems, "region_id", u"منطقه", "int", 0, false, "", true);
        field(900206, kItems, "lastuser", u"كاربر", "int");
        // The third name contains the end of an SQL comment, to test values that are written into
        // a comment beside their key.
        a().exec(QStringLiteral("INSERT INTO t_master (code, name, kind) VALUES "
                                "(1, 'الف', 7), (2, 'ب', 8), (3, 'a*/ OR 1=1 --', 9)"));
        a().exec(
            QStringLiteral("INSERT INTO t_items (id, title, master_code, amount, region_id) VALUES "
                           "(1, 'اول', 1, 10, 5), (3, 'O''Brien', 2, 21, 5), (5, 'سوم', 3, 4, 5)"));
    }

    void table(int id, const char* name, const char16_t* title)
    {
        a().exec(QStringLiteral("INSERT INTO al_tables (id, table_name, table_title, tovra) "
                                "VALUES (?, ?, ?, 1)"),
                 {id, QString::fromLatin1(name), QString::fromUtf16(title)});
    }
    // Describes one column. masterfield holds the id of the master's key field, not of its table;
    // a master of 0 and an empty sequence are stored as NULL.
    void field(int id, int table, const char* name, const char16_t* title, const char* type,
               int master = 0, bool identifier = false, const char* sequence = "",
               bool hidden = false)
    {
        a().exec(
            QStringLiteral("INSERT INTO al_fields (id, table_id, field_name, field_title, "
                           "datatype, masterfield, identifier, sequencename, hidden) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, table, QString::fromLatin1(name), QString::fromUtf16(title),
             QString::fromLatin1(type), master ? QVariant(master) : QVariant(), identifier ? 1 : 0,
             *sequence ? QVariant(QString::fromLatin1(sequence)) : QVariant(), hidden ? 1 : 0});
    }
    // Also reads a single number from a row; NULL comes back as 0.
    int count(const QString& sql, const QVariantList& p = {}) { return a().scalar(sql, p).toInt(); }
};

// While it lives, closes any modal dialog that opens and notes its texts, so that a test that
// expects none fails instead of hanging.
class UnexpectedModals
{
public:
    UnexpectedModals()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg || !dlg->isVisible()) return;
            QStringList texts;
            for (QLabel* l : dlg->findChildren<QLabel*>())
                if (!l->text().isEmpty()) texts << l->text();
            seen << texts.join(u'|');
            dlg->close();
        });
        // A modal dialog's own event loop keeps this timer running, so the dialog is closed from
        // within while the test waits in exec().
        m_timer.start(20);
    }
    QStringList seen;

private:
    // Declared after seen and therefore destroyed before it, so no timeout can write to a list
    // that is gone.
    QTimer m_timer;
};
} // namespace rztest
