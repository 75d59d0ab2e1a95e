#pragma once

#include "letters/personnel_info.h"

#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace db
{
class Connection;
}

namespace letters
{

// Everything the personnel tables hold about one person, on four pages, with the photo. A
// view: nothing is saved.
class TFrmPersonnelInfo_tovra : public QDialog
{
    Q_OBJECT

public:
    TFrmPersonnelInfo_tovra(db::Connection& a, QWidget* parent = nullptr);

    // The person of the main query.
    qint64 f_cod = 0;
    // Reads the person and the lookups under a progress window.
    void LoadPersonnelInfo();

    QTabWidget* pages() const { return m_pages; }
    QLabel* photo() const { return m_photo; }
    // The edit showing a column (or a lookup's name under "<column>_name"); null when none.
    QLineEdit* edit(const QString& name) const;
    // The edit showing a column on a page, or null.
    QLineEdit* editOn(int page, const QString& name) const;
    // The label and edit of a rank control by its caption.
    bool rankShown(const QString& caption) const;
    QTableWidget* educationGrid() const { return m_education; }
    QTableWidget* historyGrid() const { return m_history; }
    QTableWidget* statementGrid() const { return m_statement; }
    QLabel* statementSum() const { return m_statementSum; }
    QTableWidget* dutiesGrid() const { return m_duties; }
    QTableWidget* abetsGrid() const { return m_abets; }
    // The text a rank control shows, by its caption.
    QString rankText(const QString& caption) const;
    const PersonnelInfo& info() const { return m_info; }

private:
    QWidget* page(const QList<QPair<QString, QString>>& fields);
    void showInfo(const PersonnelInfo& info);
    void fillPeriods();

    db::Connection& m_a;
    PersonnelInfo m_info;
    QTabWidget* m_pages;
    QLabel* m_photo;
    QTableWidget* m_education;
    QTableWidget* m_history;
    QTableWidget* m_statement = nullptr;
    QLabel* m_statementSum = nullptr;
    QTableWidget* m_duties = nullptr;
    QTableWidget* m_abets = nullptr;
    QHash<QString, QLineEdit*> m_edits;
    // every edit of a page by the column it shows
    QMultiHash<QString, QLineEdit*> m_columns;
    QHash<QString, QList<QWidget*>> m_rank;
};

} // namespace letters
