#pragma once

#include "core/data_set.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Binds widgets to fields of a data set's current row, through each widget's user property
// (QLineEdit text, QCheckBox checked, QSpinBox value, ...). A widget shows its field whenever
// the row or its values change; what the user types goes into edit mode at once and reaches
// the field when the widget loses the focus or the row is posted. A date field shown in a text
// property is Jalali text, and a text that is no Jalali date is refused with a Persian message.
class DataSetMapper : public QObject
{
    Q_OBJECT

public:
    // Value shown for a field value, and the field value read back from the widget (throw
    // Abort to refuse it).
    using ToWidget = std::function<QVariant(const QVariant& fieldValue)>;
    using FromWidget = std::function<QVariant(const QVariant& widgetValue)>;

    explicit DataSetMapper(DataSet* dataSet, QObject* parent = nullptr);

    void addMapping(QWidget* widget, const QString& field, const QByteArray& property = {});
    void addMapping(QWidget* widget, const QString& field, const QByteArray& property,
                    ToWidget toWidget, FromWidget fromWidget);
    void removeMapping(QWidget* widget);

    // Shows the current row's values in every widget, dropping what was typed.
    void revert();
    // Writes what was typed into the fields; false (and actionFailed) when a value is refused.
    bool submit();

    DataSet* dataSet() const { return m_set; }

signals:
    void actionFailed(const QString& message, const QString& details);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void widgetChanged();

private:
    struct Mapping {
        QPointer<QWidget> widget;
        QString field;
        QByteArray property;
        ToWidget toWidget;
        FromWidget fromWidget;
        bool dirty = false;
    };

    void load(Mapping& m);
    bool store(Mapping& m);
    void onWidgetChanged(QWidget* widget);
    void loadAll();
    // A text edit takes no more than its text field holds.
    void limitToField(QWidget* widget, const QString& field);
    Mapping* find(QObject* widget);

    DataSet* m_set;
    QList<Mapping> m_mappings;
    bool m_loading = false;
};
