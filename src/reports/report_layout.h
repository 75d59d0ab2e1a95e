#pragma once

// The page layout of a printed report: the program's own JSON document (versioned), read and
// written here without any window. Positions are millimetres: `right` from the right edge of
// the printable area, `top` from the top of the element's band.

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace reports
{

// A layout document that cannot be read; the text is Persian and names the fault.
class ReportLayoutError : public std::runtime_error
{
public:
    explicit ReportLayoutError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

enum class LayoutElementKind { Text, Field, PageNumber, PageCount, RowNumber, Line, Frame };

struct LayoutElement {
    LayoutElementKind kind = LayoutElementKind::Text;
    QString text;  // the text of a Text; for a Field the text printed before its value
    QString field; // the column a Field shows
    double right = 0, top = 0, width = 30, height = 6;
    double fontSize = 10;
    bool bold = false;
    Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter;
    bool frame = false;
    bool wrap = false; // word wrap; the row grows to hold the text

    bool operator==(const LayoutElement&) const = default;
};

enum class LayoutBandKind { PageHeader, Detail, PageFooter };

struct LayoutBand {
    double height = 10;
    QList<LayoutElement> elements;
    bool operator==(const LayoutBand&) const = default;
};

// Where the rows come from: a stored report by its key, a statement of the stored templates'
// own (typed only in the report management, run read-only as one statement), or tables of the
// report dictionary (the first the main one, each next joined as the dictionary says).
struct LayoutData {
    int reportId = 0;
    QString sql;
    QStringList tables;
    bool operator==(const LayoutData&) const = default;
};

struct ReportLayout {
    static constexpr int kVersion = 1;
    QString title;
    bool letter = false; // Letter paper, else A4
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    LayoutData data;
    LayoutBand header{15, {}};
    LayoutBand detail{7, {}};
    LayoutBand footer{8, {}};

    QPageLayout pageLayout() const;
    // The printable width and height in millimetres.
    double contentWidth() const;
    double contentHeight() const;
    LayoutBand& band(LayoutBandKind kind);
    const LayoutBand& band(LayoutBandKind kind) const;
    // The columns the Field elements name, in order, once each.
    QStringList fieldNames() const;
    bool operator==(const ReportLayout&) const = default;
};

// Throws ReportLayoutError (reportLayoutTooLargeMessage()) for a document larger than the
// reader takes.
QByteArray writeReportLayout(const ReportLayout& layout);
QString reportLayoutTooLargeMessage();
// Throws ReportLayoutError for a damaged or foreign document, an unknown kind or a size
// outside the page.
ReportLayout readReportLayout(const QByteArray& document);

// A new layout: the title in the header, the page number in the footer; A4 or Letter paper.
ReportLayout emptyReportLayout(const QString& title = QString(), bool letter = false);

// The names the documents use for kinds; empty for none.
QString layoutKindName(LayoutElementKind kind);
QString layoutBandName(LayoutBandKind kind);

} // namespace reports
