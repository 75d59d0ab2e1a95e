#pragma once

#include "core/data_set.h"
#include "core/shown_columns.h"
#include "letters/letter_checks.h"

#include <QObject>
#include <memory>

namespace db
{
class Connection;
}

namespace foundation
{
struct Session;
}

namespace letters
{

// The data sets of the next-year editor: the region's headers of the next school year with
// their rows, the lookups, and what happens when a header or a row is saved or deleted. A row
// is checked before anything is written; a saved row or header and the header's summary are
// one transaction.
class NextYearSets : public QObject
{
    Q_OBJECT

public:
    NextYearSets(db::Connection& a, const foundation::Session& session, QObject* parent = nullptr);
    ~NextYearSets() override;

    DataSet& header() { return *m_header; }
    DataSet& rows() { return *m_rows; }
    DataSet& persons() { return *m_persons; }
    DataSet& units() { return *m_units; }
    DataSet& posts() { return *m_posts; }
    DataSet& fields() { return *m_fields; }
    DataSet& hourTypes() { return *m_hourTypes; }
    DataSet& payStatuses() { return *m_payStatuses; }
    DataSet& personeliStatuses() { return *m_personeliStatuses; }
    DataSet& tovraStatuses() { return *m_tovraStatuses; }

    // The shown columns of the header and row grids, in their order, with their titles.
    static const QList<ShownColumn>& headerColumns();
    static const QList<ShownColumn>& rowColumns();

    // THISYEAR + 1; null when THISYEAR is not above 0.
    QVariant nextYearId() const { return m_nextYear; }
    // Opens the lookups and the headers.
    void open();
    // Ctrl+S: the row (which saves its header first), else the header.
    void saveAll();
    // "کپي ابلاغهاي اين پرسنل از  سال قبل" for the current header; the number of rows copied.
    int copyPersonRows();
    // Headers whose personnel code contains the text; empty shows all.
    void filterByCode(const QString& text);

    EntryState entry;

private:
    void wire();
    void reopenRows();
    void headerBeforePost(DataSet& h);
    void rowBeforePost(DataSet& r);
    void rowsInsert(DataSet& r);

    db::Connection& m_a;
    const foundation::Session& m_session;
    QVariant m_nextYear;
    bool m_copying = false;
    std::unique_ptr<DataSet> m_header, m_rows, m_persons, m_units, m_posts, m_fields, m_hourTypes,
        m_payStatuses, m_personeliStatuses, m_tovraStatuses;
};

} // namespace letters
