#pragma once

#include "core/data_set.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>

// A table model over a data set for grids: one column per field, one row per visible row,
// handed to the view in chunks so that a large set opens without laying out every row. Dates
// show as Jalali text, flags as check boxes. Edits go through the data set (its events run);
// a refused edit emits actionFailed and leaves the value as it was.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        ValueRole = Qt::UserRole + 1, // the stored value (QDateTime for dates)
        FieldKindRole,
        FieldSizeRole,
    };
    static constexpr int kChunk = 256;

    explicit DataSetModel(DataSet* dataSet, QObject* parent = nullptr);

    DataSet* dataSet() const { return m_set.data(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Makes rows up to `row` available to the view.
    void ensureFetched(int row);

    // Ticked rows of the several-row pick, kept by bookmark so that filtering keeps them.
    void setCheckable(bool checkable);
    bool isCheckable() const { return m_checkable; }
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    void clearChecked();
    // In the order the rows were read.
    QList<Bookmark> checkedBookmarks() const;

    // A column title of this view only (the field keeps its own), and the title's colour.
    void setHeaderTitle(int column, const QString& title);
    void setHeaderColor(int column, const QColor& color);
    void clearHeaderColors();

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly || !m_set || m_set->isReadOnly(); }

    // Display text of a cell: Jalali for dates ("yyyy/MM/dd", with the time when not midnight).
    static QString cellText(const Field& field, const QVariant& value);

signals:
    void actionFailed(const QString& message, const QString& details);

private:
    void onReset();
    void onInserted(int row);
    void onRemoved(int row);
    void onChanged(int row);

    QPointer<DataSet> m_set;
    int m_fetched = 0;
    bool m_checkable = false;
    bool m_readOnly = false;
    QSet<Bookmark> m_checked;
    QHash<int, QString> m_titles;
    QHash<int, QColor> m_titleColors;
};
