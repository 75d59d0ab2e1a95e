#pragma once

#include "reports/report_layout.h"

#include <QDialog>
#include <QPair>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace db
{
class Connection;
}

namespace reports
{

class ReportLayoutCanvas;

// A data column the designer offers: its name in the data and the title shown.
struct DesignerColumn {
    QString name; // what a Field element stores: a stored report's column title, else the name
    QString title;
    QString column; // the result's own name ("c2"), which older templates store
};

// The report layout designer ("طراحي گزارش"): bands one above another, elements added,
// selected, moved and resized with the mouse and the arrow keys, a property panel, the page
// settings, the data's field list, and save. Also the host of the report templates' run and
// design.
class TFrmRPGFormDesigner : public QDialog
{
    Q_OBJECT
public:
    // Writes the layout; false with a Persian message in *error.
    using Saver = std::function<bool(const ReportLayout&, QString* error)>;

    TFrmRPGFormDesigner(db::Connection& a, const ReportLayout& layout, Saver save,
                        bool sqlEditable = false, QWidget* parent = nullptr);

    const ReportLayout& layout() const { return m_layout; }
    bool isModified() const { return m_modified; }
    ReportLayoutCanvas* canvas() const { return m_canvas; }
    QListWidget* fieldList() const { return m_fields; }
    QLabel* missingLabel() const { return m_missing; }
    QPlainTextEdit* sqlEdit() const { return m_sql; }
    // The report dictionary's tables, checkable (stored templates only).
    QListWidget* tableList() const { return m_tables; }

    // Adds an element to a band and selects it; a Field takes the given column.
    void addElement(LayoutElementKind kind, LayoutBandKind band, const QString& field = QString());
    // Reads the data's columns again (after the data changed).
    void reloadColumns();
    bool save();

    // Template files of a report, found by its number (the user's templates folder, then the
    // program's folder).
    // `regionId` other than 0 keeps the report's rows to that region.
    static void RunReportTemplate(QWidget* parent, db::Connection& a, int reportId, int repNo,
                                  const QStringList& folders = {}, int regionId = 0);
    static void DesignReportTemplate(QWidget* parent, db::Connection& a, int reportId, int repNo,
                                     const QStringList& folders = {});

    // The columns of a layout's data: a report's result columns with their titles, or the
    // stored statement's columns.
    // A typed statement is read as the reader's (keepSqlToRegion).
    static QList<DesignerColumn> dataColumns(db::Connection& a, const LayoutData& data,
                                             int regionId = 0, bool administrator = false);
    // Who the typed statement's columns are read for; by default not the administrator.
    void setTypedReader(int regionId, bool administrator)
    {
        m_typedRegion = regionId;
        m_administrator = administrator;
    }
    // The fields of a layout that none of the columns provides, and the text that names them.
    static QStringList missingFields(const ReportLayout& layout,
                                     const QList<DesignerColumn>& columns);
    static QString missingFieldsText(const QStringList& missing);

protected:
    void reject() override;

private:
    QWidget* buildProperties();
    QWidget* buildPage();
    void showProperties();
    void applyProperties();
    void markModified();
    void checkMissing();

    db::Connection& a;
    ReportLayout m_layout;
    Saver m_save;
    bool m_modified = false;
    bool m_loading = false;
    QList<DesignerColumn> m_columns;

    ReportLayoutCanvas* m_canvas = nullptr;
    QListWidget* m_fields = nullptr;
    QListWidget* m_tables = nullptr;
    QLabel* m_missing = nullptr;
    QPlainTextEdit* m_sql = nullptr;
    QLineEdit* m_title = nullptr;
    QComboBox* m_paper = nullptr;
    QComboBox* m_orientation = nullptr;
    QDoubleSpinBox* m_margins[4] = {};
    QLabel* m_kind = nullptr;
    QLineEdit* m_text = nullptr;
    QComboBox* m_field = nullptr;
    QDoubleSpinBox* m_geometry[4] = {}; // right, top, width, height
    QDoubleSpinBox* m_font = nullptr;
    QCheckBox* m_bold = nullptr;
    QComboBox* m_align = nullptr;
    QCheckBox* m_frame = nullptr;
    QCheckBox* m_wrap = nullptr;
    QDoubleSpinBox* m_bandHeight = nullptr;
    int m_typedRegion = 0;
    bool m_administrator = false;
};

} // namespace reports
