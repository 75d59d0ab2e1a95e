#pragma once

#include <QString>
#include <memory>

class DataSet;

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

// The data of the signers and copy recipients editor: the decree events by employment type,
// and for the current event the region's signers and the copies of the region and of every
// region.
class SignerSets
{
public:
    SignerSets(db::Connection& a, const foundation::Session& session);
    ~SignerSets();

    // Opens the events, the region's officials and the copy recipients.
    void OpenSigners();
    // Reopens signers and copies on the current event (closed when there is none).
    void eventChanged();
    // Shows the events whose column (0 code, 1 name, 2 employment type code, 3 employment type
    // name) holds the text; codes must match whole. An empty text shows every event.
    void filterEvents(int column, const QString& text);

    DataSet& events() { return *m_events; }
    DataSet& officials() { return *m_officials; }
    DataSet& recipients() { return *m_recipients; }
    DataSet& signers() { return *m_signers; }
    DataSet& copies() { return *m_copies; }

    // Columns of the event list in the order of the filter edits.
    static QString eventColumn(int column);

private:
    void prepareRows(DataSet& set, const QString& table);

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_events, m_officials, m_recipients, m_signers, m_copies;
};

} // namespace letters
