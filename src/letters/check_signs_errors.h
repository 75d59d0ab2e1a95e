#pragma once

#include "letters/check_signs_run.h"

#include <QAbstractTableModel>

namespace platform
{
struct XlsxTable;
}

namespace letters
{

// The error list of the batch check as a table: the shown columns with their Persian
// titles (the type and row id stay hidden). Follows the run's list: sync() after each step.
class CheckSignsErrorModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Number, PersonCode, PersonName, OrgCode, OrgName, PostTitle, Message, Count };

    explicit CheckSignsErrorModel(QObject* parent = nullptr);

    // Shows the list; lines appended since the last call are inserted, a shorter or other
    // list resets the model.
    void sync(const QList<CheckSignsError>& errors);
    const CheckSignsError* line(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString title(int column);
    static QVariant value(const CheckSignsError& e, int column);

private:
    QList<CheckSignsError> m_lines;
};

// The error list as a worksheet: the shown columns with their titles.
platform::XlsxTable errorListTable(const QList<CheckSignsError>& errors);

} // namespace letters
