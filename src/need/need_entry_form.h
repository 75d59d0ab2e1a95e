#pragma once

#include "need/need_form_base.h"

#include <QWidget>
#include <memory>

class DataSet;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFarsiADODBLookupComboBox;

namespace need
{

// The small window that starts need-based letters for one unit: unit, kind of posts and the
// criterion date inside the school year.
class TFrmSignByOrgLimit : public QWidget
{
    Q_OBJECT

public:
    TFrmSignByOrgLimit(db::Connection& a, const foundation::Session& s, NeedHooks hooks,
                       QWidget* parent = nullptr);
    ~TFrmSignByOrgLimit() override;

    QLineEdit* date_melak() const { return m_date; }
    TFarsiADODBLookupComboBox* cmbOrg() const { return m_org; }
    QRadioButton* teachingPosts() const { return m_teaching; }
    QRadioButton* nonTeachingPosts() const { return m_nonTeaching; }
    QPushButton* BtnOk() const { return m_ok; }
    QPushButton* BitBtn1() const { return m_second; }
    DataSet* OrgQ() const { return m_orgs.get(); }
    // The date field's text as the checks read it (blanks of an incomplete date kept).
    QString dateText() const;

    // "ورود ابلاغ": checks, then opens the first-stage form of the chosen kind.
    void BtnOkClick();
    // "ورود اصلاعات" (the administrator's): the second-stage form of the chosen kind.
    void BitBtn1Click();
    // The calendar, modally; the picked day goes into the date field.
    void pickDate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    db::Connection& a;
    const foundation::Session& s;
    NeedHooks m_hooks;
    std::unique_ptr<DataSet> m_orgs;
    QLineEdit* m_date;
    TFarsiADODBLookupComboBox* m_org;
    QRadioButton* m_teaching;
    QRadioButton* m_nonTeaching;
    QPushButton* m_ok;
    QPushButton* m_second;
};

} // namespace need
