#pragma once

#include "need/need_form_base.h"

class QAction;

namespace need
{

// Letters for the non-teaching posts of one unit: one slot per post the unit needs, filled
// with the letter rows in force on the criterion date.
class TFrmRecSignOrgMin : public NeedFormBase
{
    Q_OBJECT

public:
    TFrmRecSignOrgMin(db::Connection& a, const foundation::Session& s, const NeedFormArgs& args,
                      NeedHooks hooks, QWidget* parent = nullptr);
    ~TFrmRecSignOrgMin() override;

    DataSet* ads() const { return m_ads.get(); }
    DataGrid* SMDBGrid() const { return m_grid; }
    const QString& tableName() const { return m_table; }
    // "حذف ابلاغ": removes the letter row of the current slot.
    void DeleteExecute();

protected:
    bool postPending() override;
    QString checkProcedure() const override { return QStringLiteral("SP_CheckRecSignOrgMin"); }
    QString saveProcedure() const override { return QStringLiteral("SP_SaveRecSignOrgMin"); }
    QString rowTable() const override { return m_table; }
    void reload() override;

private:
    QString m_table;
    std::unique_ptr<DataSet> m_ads;
    DataGrid* m_grid = nullptr;
    QAction* m_delete = nullptr;
};

} // namespace need
