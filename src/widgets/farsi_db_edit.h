#pragma once

#include <QLineEdit>
#include <QPointer>

class DataSet;
class DataSetMapper;
struct Field;

// The data-aware edit of the data forms: shows and writes one field of a data set's current
// row. A date field is shown and typed as Jalali text (light violet, left to right, with a
// yyyy/MM/dd mask) and stored as the Gregorian day; a text that is no Jalali date is refused
// with the Persian message and the edit keeps the focus, an emptied one clears the field.
class TFarsiDBEdit : public QLineEdit
{
    Q_OBJECT

public:
    static QColor dateColor();

    explicit TFarsiDBEdit(QWidget* parent = nullptr);

    void SetDataSource(DataSet* dataSet);
    DataSet* GetDataSource() const { return m_set; }
    void setDataField(const QString& field);
    QString dataField() const { return m_field; }
    // The bound field; null when there is none (yet).
    const Field* GetField() const;

    void setReadOnlyFlag(bool readOnly);
    bool readOnlyFlag() const { return m_readOnly; }
    // 0: a text field's size.
    void setEditMaxLength(int length);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void bind();
    void applyState();
    void showFailure(const QString& message, const QString& details);

    QPointer<DataSet> m_set;
    QString m_field;
    DataSetMapper* m_mapper = nullptr;
    bool m_readOnly = false;
    int m_maxLength = 0;
    int m_boundKind = -1;
    QPalette m_normalPalette;
    Qt::LayoutDirection m_normalDirection = Qt::LeftToRight;
    bool m_directionSet = false;
    bool m_showingFailure = false;
    QString m_failedText;
};
