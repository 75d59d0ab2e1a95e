#pragma once

// The report transfer file: report definitions as Windows-1256 text, one item a line, lines
// ended by CR LF. Window-free; the list form asks the questions and shows the messages.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace db
{
class Connection;
}

namespace reports
{

// A refusal or failure of a transfer, in Persian, for the user.
class TransferError : public std::runtime_error
{
public:
    explicit TransferError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// One row of the range dialog, the boxes as typed.
struct TransferRange {
    QString from;
    QString to;
};

struct TransferScope {
    int systemId = 7;
    QString regionIdText; // "0": every region
};

// The progress bar of the list form; either part may be left unset.
struct TransferProgress {
    std::function<void(int maximum)> start;
    std::function<void()> step;
};

// The tables of the file in section order, the header first.
QStringList transferTables();
// A table's columns that travel, in the file's order.
QStringList transferColumns(const QString& table);

QString noReportSelectedMessage();
QString fileWrittenMessage();

// The keys of the reports to write, in key order: numbered within at least one range whose two
// boxes are filled, of the system, and of the region unless the region text is "0". A filled
// box that is not a whole number throws.
QList<int> selectReportsForTransfer(db::Connection& a, const TransferScope& scope,
                                    const QList<TransferRange>& ranges);

// Writes the reports to the file, whole or not at all (under a temporary name, renamed when
// complete). Throws TransferError.
void writeReportTransfer(db::Connection& a, const QList<int>& reportIds, const QString& fileName,
                         const TransferProgress& progress = {});

struct TransferReadResult {
    int reports = 0;
    int skippedLabels = 0;
    QList<int> newIds;
};

// Reads the reports of a transfer file into the scope's system and region, each in one
// transaction. notify gets the renumbering messages before the report is written. A refused
// report ends the reading with a TransferError; the reports read before it stay.
TransferReadResult readReportTransfer(db::Connection& a, const TransferScope& scope,
                                      const QString& fileName,
                                      const std::function<void(const QString&)>& notify,
                                      const TransferProgress& progress = {});

// The notice after a reading that skipped labels; empty when none was skipped.
QString skippedLabelsNotice(int skipped);

} // namespace reports
