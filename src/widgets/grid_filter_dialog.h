#pragma once

#include "core/data_set_filter.h"
#include "core/filter_template.h"

#include <QDialog>

class DataSet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;

// The grid's filter dialog: a list of conditions (field, condition, value, joined with "و" or
// "يا") applied to the data set's loaded rows on "تاييد", with saved templates.
class GridFilterDialog : public QDialog
{
    Q_OBJECT

public:
    GridFilterDialog(DataSet* dataSet, const QString& caption, QWidget* parent = nullptr,
                     const FilterTemplateStore& store = FilterTemplateStore());

    // Shows the dialog over the set's current filter; on OK the conditions filter the set (no
    // conditions: filtering off). True when OK was pressed.
    static bool execute(DataSet* dataSet, const QString& caption, QWidget* parent = nullptr,
                        const FilterTemplateStore& store = FilterTemplateStore());

    FilterConditions conditions() const { return FilterConditions(m_items); }
    void setConditions(const FilterConditions& conditions);

    // The editing row, as the buttons use it.
    void addToList();
    void editInList();
    void removeFromList();
    void clearList();
    bool saveTemplate();
    bool loadTemplate();

private:
    FilterCondition editedCondition() const;
    void showItems();
    void showCurrent();
    QString fieldTitle(const QString& field) const;

    DataSet* m_set;
    FilterTemplateStore m_store;
    QList<FilterCondition> m_items;
    QTreeWidget* m_list;
    QComboBox* m_join;
    QComboBox* m_field;
    QComboBox* m_op;
    QLineEdit* m_value;
};

// Picks a template to load, or names one to save ("فيلتر").
class FilterTemplateDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Load, Save };
    FilterTemplateDialog(Mode mode, const FilterTemplateStore& store, QWidget* parent = nullptr);

    QString name() const;
    QString description() const;
    bool protect() const;
    // "ساخته شده: ..." + line break + "تغيير يافته: ..." and the description of a template.
    static QString templateInfo(const FilterTemplate& t);

private:
    void showTemplate(const QString& name);

    Mode m_mode;
    FilterTemplateStore m_store;
    QListWidget* m_names;
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    QLabel* m_info;
    QCheckBox* m_protect;
};
