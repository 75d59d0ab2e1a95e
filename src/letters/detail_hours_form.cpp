/*
 * Shows the marks as a grid of seven days with a check box for each hour and a sum per day. A
 * click reaches setMark() through itemChanged; the sheet tries the change and load() then fills
 * the grid again, so the boxes follow the table even after a refusal. load() raises m_loading
 * meanwhile, which keeps its own cell changes from being taken for clicks. The OK button runs
 * confirm(), which closes the window only once the sheet has stored the marks.
 */
#include "letters/detail_hours_form.h"

#include "letters/detail_hours.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace letters
{

namespace
{

// Each name gives two header columns, so the number of names times two has to stay equal to
// kHours.
const char16_t* const kBells[] = {u"زنگ اول",   u"زنگ دوم",  u"زنگ سوم",
                                  u"زنگ چهارم", u"زنگ پنجم", u"زنگ ششم"};
constexpr int kHours = 12;
// Column 0 holds the day's name, columns 1 to 12 the hours and column 13 the sum.
constexpr int kSumColumn = kHours + 1;

} // namespace

TFrmSignificationsDetailHours::TFrmSignificationsDetailHours(db::Connection& a, qint64 personId,
                                                             qint64 detailId, int rowHours,
                                                             QWidget* parent)
    : QDialog(parent), m_sheet(std::make_unique<DetailHoursSheet>(a, personId, detailId, rowHours))
{
    setObjectName(QStringLiteral("FrmSignificationsDetailHours"));
    setWindowTitle(QStringLiteral("ساعات حضور پرسنل در روزهاي هفته"));
    setLayoutDirection(Qt::RightToLeft);
    auto* l = new QVBoxLayout(this);
    m_grid = new QTableWidget(7, kHours + 2, this);
    m_grid->setObjectName(QStringLiteral("GrdHours"));
    QStringList titles{QStringLiteral("ايام\nروز")};
    for (const char16_t* p : kBells) {
        titles << QString::fromUtf16(p) + QStringLiteral("\nساعت اول");
        titles << QString::fromUtf16(p) + QStringLiteral("\nساعت دوم");
    }
    titles << QStringLiteral("جمع\nساعات روز");
    m_grid->setHorizontalHeaderLabels(titles);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->addWidget(m_grid, 1);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("LblTotal"));
    l->addWidget(m_total, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("تائيد"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Changes in the name and sum columns are ignored, as are those made by load(). A click at
        // row 2, column 5 becomes weekday 3, hour 4.
        if (m_loading || item->column() < 1 || item->column() > kHours) return;
        const bool on = item->checkState() == Qt::Checked;
        setMark(item->row() + 1, item->column() - 1, on);
    });
    // A failure is reported but does not stop the constructor; load() catches a failed read in
    // turn, so the window still opens.
    try {
        m_sheet->open();
    } catch (const std::exception& e) {
        ShowMessageWithDetails(QStringLiteral("خواندن ساعات حضور ممکن نشد"),
                               QString::fromUtf8(e.what()));
    }
    // Needs the grid and the total label to exist, and has to precede the width calculation,
    // because it fits the columns to their contents.
    load();
    // wide enough for every period and the day's total, within the screen (the grid scrolls
    // where the screen is narrower)
    int width = 2 * m_grid->frameWidth() + m_grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < m_grid->columnCount(); ++c)
        width += m_grid->columnWidth(c);
    const QMargins margins = l->contentsMargins();
    // At least 600 wide, even when the columns need less.
    resize(qMax(width + margins.left() + margins.right(), 600), 360);
    foundation::fitOnScreen(this);
}

// Defined here, where DetailHoursSheet is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
TFrmSignificationsDetailHours::~TFrmSignificationsDetailHours() = default;

void TFrmSignificationsDetailHours::load()
{
    // Placing an item emits itemChanged. Without this flag each hour cell set here would call
    // setMark(), which would load the grid again.
    m_loading = true;
    QList<DetailHoursSheet::Day> days;
    // When the read fails the list stays empty: the rows already in the grid are left as they are
    // and the total shows 0.
    try {
        days = m_sheet->days();
    } catch (...) {
    }
    int total = 0;
    for (int r = 0; r < days.size() && r < 7; ++r) {
        const DetailHoursSheet::Day& d = days.at(r);
        auto* name = new QTableWidgetItem(d.name);
        name->setFlags(Qt::ItemIsEnabled);
        // The grid owns its items and deletes the one it replaces, so a pointer to a cell must not
        // be kept across a load.
        m_grid->setItem(r, 0, name);
        for (int h = 0; h < kHours; ++h) {
            auto* mark = new QTableWidgetItem;
            mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // value() gives false for an hour past the end of the list, so a shorter list shows as
            // unmarked.
            mark->setCheckState(d.marks.value(h) ? Qt::Checked : Qt::Unchecked);
            m_grid->setItem(r, h + 1, mark);
        }
        auto* sum = new QTableWidgetItem(QString::number(d.sum));
        sum->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(r, kSumColumn, sum);
        total += d.sum;
    }
    m_total->setText(QStringLiteral("ج: ") + QString::number(total));
    m_grid->resizeColumnsToContents();
    m_loading = false;
}

// Returns true only when the sheet took the change. Both the failure and the clash reload the grid
// before their message appears, so the box is already back to the table's state while the user
// reads it.
bool TFrmSignificationsDetailHours::setMark(int weekday, int hour, bool on)
{
    QString clash;
    try {
        clash = m_sheet->setMark(weekday, hour, on);
    } catch (const std::exception& e) {
        load();
        ShowMessageWithDetails(QStringLiteral("ثبت ساعت حضور ممکن نشد"),
                               QString::fromUtf8(e.what()));
        return false;
    }
    load();
    // An empty string from the sheet means no clash; otherwise it is the other unit's name, or
    // "-", and goes into the message.
    if (clash.isEmpty()) return true;
    ShowMessageWithDetails(QStringLiteral(" در روز و ساعت فوق در واحد  ( ") + clash +
                               QStringLiteral(" ) ") + QStringLiteral(" حضور دارد "),
                           QStringLiteral("نمي توان در روز و ساعت مشخصي از هفته در دو واحد حضور "
                                          "داشت"));
    return false;
}

void TFrmSignificationsDetailHours::confirm()
{
    bool stored = false;
    try {
        stored = m_sheet->store();
    } catch (const std::exception& e) {
        ShowMessageWithDetails(QStringLiteral("ذخيره ساعات حضور ممکن نشد"),
                               QString::fromUtf8(e.what()));
        // The window stays open with the marks still in the temporary table, so the user can try
        // again.
        return;
    }
    if (stored) {
        accept();
        return;
    }
    // Reached when the total passes the row's hours; nothing was stored, and the user can clear
    // some marks and confirm again.
    ShowMessageWithDetails(QStringLiteral("مجموع ساعات بيش از ") +
                               QString::number(m_sheet->rowHours()) + QStringLiteral(" مي باشد "),
                           QStringLiteral("مجموع ساعات حضور در روزهاي هفته نبايد بيش از ساعاتي "
                                          "باشد كه در ابلاغ ثبت شده است"));
}

void ShowDetailHours(db::Connection& a, const foundation::Session&, qint64 personId,
                     qint64 detailId, int rowHours, QWidget* parent)
{
    // Leaves before the form is built, so no temporary table is made for such an id.
    if (detailId < 1) return;
    // The form lives on the stack: when exec() returns, its destructor destroys the sheet, which
    // drops the table. The connection must still be alive then.
    TFrmSignificationsDetailHours form(a, personId, detailId, rowHours, parent);
    form.exec();
}

} // namespace letters
