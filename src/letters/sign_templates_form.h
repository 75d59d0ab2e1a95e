#pragma once

#include "letters/sign_template_sets.h"

#include <QWidget>
#include <functional>

class DataGrid;
class DataNavigator;
class DataSetMapper;
class QPlainTextEdit;
class QPushButton;

namespace foundation
{
struct Session;
}

namespace letters
{

// "نمونه هاي ابلاغ": the letter templates and their rows (post, teaching field, hours, hour
// type and statuses), from which the letter wizard issues letters. Rows are added, edited and
// deleted under the units 120, 121 and 122.
class TSignTemlates : public QWidget
{
    Q_OBJECT

public:
    TSignTemlates(db::Connection& a, std::function<bool(int)> access, QWidget* parent = nullptr);
    ~TSignTemlates() override;

    // Opens the lists and the templates; the program uses the browsing mode only. Returns 0.
    int ShowTemplates(bool selectMode = false);

    SignTemplateSets& sets() { return *m_sets; }
    DataGrid* templateGrid() const { return m_templateGrid; }
    DataGrid* rowGrid() const { return m_rowGrid; }
    DataNavigator* templateNavigator() const { return m_templateNav; }
    DataNavigator* rowNavigator() const { return m_rowNav; }
    QPlainTextEdit* notes() const { return m_notes; }

private:
    void applyRights();

    std::function<bool(int)> m_access;
    SignTemplateSets* m_sets;
    DataGrid* m_templateGrid = nullptr;
    DataGrid* m_rowGrid = nullptr;
    DataNavigator* m_templateNav = nullptr;
    DataNavigator* m_rowNav = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    DataSetMapper* m_mapper = nullptr;
    QPushButton* m_exit = nullptr;
    bool m_columnsShown = false;
};

} // namespace letters
