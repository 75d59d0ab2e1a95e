#pragma once

#include <QWidget>

class DataNavigator;
class QGridLayout;
class DataSet;
class DataSetMapper;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace need
{

struct SecondStageRecord;

// What the two second-stage forms share: the row list kept in the window, its edit page with
// the code boxes, names, pickers and calendar, the personnel finder and the confirmation that
// writes each new or changed record as a letter row, one transaction per record.
class SecondStageForm : public QWidget
{
    Q_OBJECT

public:
    ~SecondStageForm() override;

    qint64 orgId() const { return m_orgId; }
    DataSet* RecList() const { return m_rows; }
    QTabWidget* pages() const { return m_pages; }
    DataNavigator* navigator() const { return m_navigator; }
    QLineEdit* edtFind() const { return m_find; }
    QPushButton* btnFind() const { return m_findButton; }
    QPushButton* BtnOk() const { return m_ok; }
    QPushButton* BtnCancel() const { return m_cancel; }
    // The code or name box of a field of the row list.
    QLineEdit* box(const QString& field) const;
    // The "..." button beside a code box.
    QToolButton* pickButton(const QString& field) const;
    // How many records the last confirmation wrote.
    int lastWritten() const { return m_written; }

    // "تاييد": the starred fields, the question, then each new or changed record.
    void BtnOkClick();
    // Enter in the finder box, and "يافتن".
    void findEnter();
    void findClick();
    // Enter in (or leaving) a code box: the names that go with the code.
    void codeEntered(const QString& field);
    // The picker of a code box.
    void pick(const QString& field);

protected:
    SecondStageForm(db::Connection& a, const foundation::Session& s, qint64 orgId,
                    const QString& orgName, int yearId, int statisticId, int postKind,
                    bool teaching, QWidget* parent);
    // Builds the pages and opens the lists; called by the subclass's constructor.
    void build(const QString& caption);
    virtual QWidget* groupPage() { return nullptr; }
    virtual void afterRecordWritten() {}
    virtual void loadRows() = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    db::Connection& a;
    const foundation::Session& s;
    qint64 m_orgId;
    QString m_orgName;
    int m_yearId, m_statisticId, m_postKind;
    bool m_teaching;
    DataSet* m_rows;
    DataSet *m_persons, *m_hourTypes, *m_payStates, *m_personeliStates, *m_tovraStates, *m_posts,
        *m_fields;
    QTabWidget* m_pages = nullptr;

private:
    struct Box;
    QWidget* editPage();
    void addBox(QWidget* page, QGridLayout* grid, int row, const QString& field,
                const QString& caption, bool starred, const QString& nameField, bool picker);
    void filterBy(const QString& code, bool fromDialog);
    SecondStageRecord record() const;
    bool starredFilled() const;
    void setFieldText(const QString& field, const QVariant& value);
    void nextBox(const QString& field);
    QString nameOf(const QString& sql, const QVariant& code);

    DataSetMapper* m_mapper = nullptr;
    DataNavigator* m_navigator = nullptr;
    QLabel* m_count = nullptr;
    QLineEdit* m_find = nullptr;
    QPushButton* m_findButton = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<QPair<QString, QLineEdit*>> m_boxes;
    QList<QPair<QString, QToolButton*>> m_pickButtons;
    QStringList m_enterOrder;
    int m_written = 0;
};

// Letters for the teaching posts of one unit, record by record, beside the hours its teaching
// groups need and have.
class TFrmRecSignOrgNonMinSecond : public SecondStageForm
{
    Q_OBJECT

public:
    TFrmRecSignOrgNonMinSecond(db::Connection& a, const foundation::Session& s, qint64 orgId,
                               const QString& orgName, int yearId, int statisticId, int postKind,
                               QWidget* parent = nullptr);
    DataSet* GroupList() const { return m_groups; }
    QPlainTextEdit* traceMemo() const { return m_trace; }

protected:
    QWidget* groupPage() override;
    void afterRecordWritten() override;
    void loadRows() override;

private:
    DataSet* m_groups = nullptr;
    QPlainTextEdit* m_trace = nullptr;
};

// Letters for the non-teaching posts of one unit: one slot per person its posts need.
class TFrmRecSignOrgMinSecond : public SecondStageForm
{
    Q_OBJECT

public:
    TFrmRecSignOrgMinSecond(db::Connection& a, const foundation::Session& s, qint64 orgId,
                            const QString& orgName, int yearId, int statisticId, int postKind,
                            QWidget* parent = nullptr);

protected:
    void loadRows() override;
};

} // namespace need
