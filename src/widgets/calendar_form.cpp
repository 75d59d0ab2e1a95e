/*
 * Lets the user pick a Jalali date from a month grid. The year box and the month list, which lies
 * hidden under the grid, hold the month shown; layOut turns them into grid_ and the cell texts,
 * and showSelectedDate turns the selected cell into the date on Label1. That label is what pick
 * copies to the public strings before it ends the dialog. The selection is a cell and not a date,
 * so another month keeps the cell and changes the date. Cells are painted by a delegate that asks
 * the form through cellLook.
 */
#include "widgets/calendar_form.h"

#include "core/persian_dialog_layout.h"
#include "platform/jalali.h"
#include "widgets/persian_font.h"

#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

namespace
{

constexpr int kColumnWidth = 35;
constexpr int kRowHeight = 20;

// The picture of today's cell.
QPixmap todayPicture()
{
    // Two pixels smaller than the cell each way, 33 by 18, since it is drawn one pixel in from the
    // cell's corner.
    QPixmap picture(kColumnWidth - 2, kRowHeight - 2);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(230, 150, 0), 1));
    painter.setBrush(QColor(255, 240, 80));
    // A pen one pixel wide is centred on its path, so the half pixel inset keeps the whole outline
    // inside the picture.
    painter.drawRoundedRect(QRectF(picture.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    return picture;
}

class CalendarCellDelegate : public QStyledItemDelegate
{
public:
    // The picture is drawn once and reused for each paint. The delegate belongs to the grid and
    // the grid to the form, so the plain form pointer stays valid as long as the delegate.
    explicit CalendarCellDelegate(const Tcalendarfrm* form, QObject* parent)
        : QStyledItemDelegate(parent), form_(form), picture_(todayPicture())
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const Tcalendarfrm::CellLook look = form_->cellLook(index.column(), index.row());
        const QRect r = option.rect;
        const QPalette& palette = option.palette;
        painter->save();
        painter->setFont(option.font);
        if (look.header) {
            painter->fillRect(r, look.friday ? QColor(Qt::red) : palette.color(QPalette::Button));
            painter->setPen(palette.color(QPalette::ButtonText));
            painter->drawText(r, Qt::AlignCenter, index.data().toString());
            painter->restore();
            return;
        }
        QColor background = palette.color(QPalette::Base);
        QColor text = palette.color(QPalette::Text);
        // Later rules win over earlier ones: Friday is red, selection turns it white, and blue is
        // left for the other days of today's month. Today ends up red in any case, even when
        // selected.
        if (look.friday) text = Qt::red;
        if (look.selected) {
            background = palette.color(QPalette::Highlight);
            text = Qt::white;
        }
        if (look.todaysMonth && !look.selected && !look.friday) text = Qt::blue;
        painter->fillRect(r, background);
        const QString number = look.day > 0 ? QString::number(look.day) : QString();
        // Numbers stand 12 pixels from the cell's left edge, as a column of digits reads best.
        QRect textRect = r.adjusted(12, 2, 0, 0);
        if (look.today) {
            painter->drawPixmap(r.left() + 1, r.top() + 1, picture_);
            text = Qt::red;
            textRect = r.adjusted(12, 3, 0, 0);
        }
        painter->setPen(text);
        // The form runs right to left, where Qt would mirror AlignLeft; AlignAbsolute keeps the
        // numbers at the left edge.
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop, number);
        painter->restore();
    }

private:
    const Tcalendarfrm* form_;
    QPixmap picture_;
};

QToolButton* flatButton(QWidget* parent, const QString& name, Qt::ArrowType arrow,
                        const QRect& rect)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setArrowType(arrow);
    button->setGeometry(rect);
    // Without focus of their own, the arrow buttons leave it in the year box or the grid when
    // clicked.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

Tcalendarfrm::Tcalendarfrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("calendarfrm"));
    setWindowTitle(QStringLiteral("تقويم شمسي"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(persianFont(11));
    setFixedSize(261, 239);
    buildControls();
    // Needs the finished controls and their connections, because it writes into the year box, the
    // month list and the grid.
    PrepareCalendar();
}

void Tcalendarfrm::buildControls()
{
    auto* yearDown =
        flatButton(this, QStringLiteral("SpeedButton2"), Qt::LeftArrow, QRect(55, 4, 24, 22));
    y_ = new QLineEdit(QStringLiteral("1300"), this);
    y_->setObjectName(QStringLiteral("y"));
    y_->setFrame(false);
    y_->setAlignment(Qt::AlignCenter);
    // Restricts typing to digits only; the range of years is tested in yearChange.
    y_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), y_));
    y_->setGeometry(82, 4, 97, 22);
    auto* yearUp =
        flatButton(this, QStringLiteral("SpeedButton3"), Qt::RightArrow, QRect(182, 4, 24, 22));

    auto* monthDown =
        flatButton(this, QStringLiteral("SpeedButton4"), Qt::LeftArrow, QRect(55, 28, 24, 22));
    m_ = new QLabel(this);
    m_->setObjectName(QStringLiteral("m"));
    m_->setAlignment(Qt::AlignCenter);
    m_->setGeometry(82, 28, 97, 22);
    m_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so presses on this label and on Label2 are caught in
    // eventFilter.
    m_->installEventFilter(this);
    auto* monthUp =
        flatButton(this, QStringLiteral("SpeedButton5"), Qt::RightArrow, QRect(182, 28, 24, 22));

    // The month list lies under the grid: it only holds the month shown.
    months_ = new QComboBox(this);
    months_->setObjectName(QStringLiteral("months"));
    months_->addItems(JalaliMonthNames());
    months_->setGeometry(7, 54, 247, 22);
    months_->setFocusPolicy(Qt::NoFocus);

    cal_ = new QTableWidget(kCalendarRows, kCalendarColumns, this);
    cal_->setObjectName(QStringLiteral("cal"));
    // Seven cells each way plus two pixels for the frame: 7 * 35 + 2 = 247 wide and 7 * 20 + 2 =
    // 142 high, so the grid ends at 196, just above Label1.
    cal_->setGeometry(7, 54, kColumnWidth * 7 + 2, kRowHeight * 7 + 2);
    cal_->horizontalHeader()->hide();
    cal_->verticalHeader()->hide();
    // The style's own minimum could be larger than the small cells and would widen them.
    cal_->horizontalHeader()->setMinimumSectionSize(1);
    cal_->verticalHeader()->setMinimumSectionSize(1);
    cal_->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    cal_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    cal_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cal_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cal_->setShowGrid(true);
    cal_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cal_->setSelectionMode(QAbstractItemView::SingleSelection);
    cal_->setCursor(Qt::PointingHandCursor);
    cal_->setItemDelegate(new CalendarCellDelegate(this, cal_));
    for (int row = 0; row < kCalendarRows; ++row) {
        for (int column = 0; column < kCalendarColumns; ++column) {
            auto* item = new QTableWidgetItem;
            if (row == 0) {
                item->setText(calendarWeekdayInitials().at(column));
                item->setFlags(Qt::ItemIsEnabled);
            } else {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            // The table takes ownership of the item. Each cell needs one, as layOut writes through
            // item() without a null test.
            cal_->setItem(row, column, item);
        }
    }
    cal_->installEventFilter(this);
    months_->lower();

    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setGeometry(10, 197, 241, 18);

    button1_ = new QPushButton(QStringLiteral("انتخاب"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setGeometry(93, 214, 75, 24);

    label2_ = new QLabel(QStringLiteral("امروز"), this);
    label2_->setObjectName(QStringLiteral("Label2"));
    label2_->setGeometry(190, 216, 50, 20);
    label2_->setStyleSheet(QStringLiteral("color: blue;"));
    label2_->setCursor(Qt::PointingHandCursor);
    label2_->setAttribute(Qt::WA_Hover);
    label2_->installEventFilter(this);

    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    int itemNumber = 1;
    // Separators draw from the same counter as the months: N1 to N3 are the first three months, N4
    // is a separator and N5 the fourth month, up to N15.
    for (int month = 0; month < 12; ++month) {
        if (month > 0 && month % 3 == 0)
            popupMenu1_->addSeparator()->setObjectName(QStringLiteral("N%1").arg(itemNumber++));
        QAction* action = popupMenu1_->addAction(JalaliMonthNames().at(month));
        action->setObjectName(QStringLiteral("N%1").arg(itemNumber++));
        action->setData(month);
        connect(action, &QAction::triggered, this, [this, month] {
            months_->setCurrentIndex(month);
            monthsChange();
        });
    }

    connect(yearDown, &QToolButton::clicked, this, [this] { stepYear(-1); });
    connect(yearUp, &QToolButton::clicked, this, [this] { stepYear(1); });
    connect(monthDown, &QToolButton::clicked, this, [this] { stepMonth(-1); });
    connect(monthUp, &QToolButton::clicked, this, [this] { stepMonth(1); });
    // QComboBox::activated comes only from the user, so code that sets the index must call
    // monthsChange itself. QLineEdit::textChanged also fires on setText, so a year set by code
    // reaches yearChange unaided.
    connect(months_, &QComboBox::activated, this, [this] { monthsChange(); });
    connect(y_, &QLineEdit::textChanged, this, [this] { yearChange(); });
    // Covers moves by keyboard. Qt passes the row first, while selectCell takes the column first;
    // row 0 holds the weekday initials and is never selected.
    connect(cal_, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (!settingCell_ && row >= 1) selectCell(column, row);
    });
    // A click on the cell that is already current changes no current cell, so clicks are connected
    // as well.
    connect(cal_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (row >= 1) selectCell(column, row);
    });
    connect(cal_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (row >= 1) {
            selectCell(column, row);
            pick();
        }
    });
    connect(button1_, &QPushButton::clicked, this, &Tcalendarfrm::pick);
}

Tcalendarfrm::CellLook Tcalendarfrm::cellLook(int column, int row) const
{
    // Compares with the year and month last laid out and not with the year box, which may hold a
    // half-typed year. A header cell returns early, with day left at 0 and only the Friday mark
    // set.
    CellLook look;
    look.header = row == 0;
    look.friday = column == 6;
    if (row == 0) return look;
    look.day = grid_.dayAt(column, row);
    look.selected = column == selectedColumn_ && row == selectedRow_;
    look.todaysMonth = gridYear_ == todayYear_ && gridMonth_ == todayMonth_;
    look.today = look.todaysMonth && look.day == todayDay_;
    return look;
}

void Tcalendarfrm::PrepareCalendar()
{
    // Must come first: it sets todayDay_, which the search below looks for in the grid.
    goToToday();
    layOut();
    for (int row = 1; row < kCalendarRows; ++row) {
        for (int column = 0; column < kCalendarColumns; ++column) {
            if (grid_.dayAt(column, row) == todayDay_) {
                selectedColumn_ = column;
                selectedRow_ = row;
            }
        }
    }
    // The selection is already stored, so the flag keeps the currentCellChanged handler from
    // running selectCell again.
    settingCell_ = true;
    cal_->setCurrentCell(selectedRow_, selectedColumn_);
    settingCell_ = false;
    showSelectedDate();
    // Clearing the dates lets a caller who uses the form again tell a closed dialog from an
    // earlier pick.
    PickedJalaliDate.clear();
    PickedGregorianDate.clear();
}

void Tcalendarfrm::goToToday()
{
    const JalaliDate today = dateToJalali(QDate::currentDate());
    // A changed text runs yearChange while the old month is still set; the monthsChange call below
    // then lays out the right pair.
    y_->setText(QString::number(today.year));
    months_->setCurrentIndex(today.month - 1);
    monthsChange();
    // Read anew at each call, so a form left open past midnight moves its mark when the user next
    // goes to today.
    todayDay_ = today.day;
    todayMonth_ = today.month;
    todayYear_ = today.year;
    cal_->viewport()->update();
}

int Tcalendarfrm::shownYear() const
{
    bool ok = false;
    const int year = y_->text().toInt(&ok);
    // Empty text and numbers too large for an int both give 0, which lies outside the range
    // yearChange accepts.
    return ok ? year : 0;
}

int Tcalendarfrm::shownMonth() const
{
    return months_->currentIndex() + 1;
}

void Tcalendarfrm::layOut()
{
    // Kept apart from the controls, so that cellLook knows which month the cells really show.
    gridYear_ = shownYear();
    gridMonth_ = shownMonth();
    grid_ = layoutJalaliMonth(gridYear_, gridMonth_);
    // Starts at 1 to keep the weekday initials. The delegate takes the numbers from cellLook; the
    // item texts carry the same days in the model.
    for (int row = 1; row < kCalendarRows; ++row) {
        for (int column = 0; column < kCalendarColumns; ++column) {
            const int day = grid_.dayAt(column, row);
            cal_->item(row, column)->setText(day > 0 ? QString::number(day) : QString());
        }
    }
    cal_->viewport()->update();
}

void Tcalendarfrm::showSelectedDate()
{
    label1_->setText(
        calendarCellDate(y_->text(), shownMonth(), grid_.dayAt(selectedColumn_, selectedRow_)));
}

void Tcalendarfrm::monthsChange()
{
    layOut();
    showSelectedDate();
    m_->setText(JalaliMonthName(shownMonth()));
}

void Tcalendarfrm::yearChange()
{
    const int year = shownYear();
    // Ignores a year while it is being typed: for 1403 the texts 1, 14 and 140 leave the grid and
    // the date as they were, and only the fourth digit lays out the month.
    if (y_->text().isEmpty() || year < 1300 || year > 1500 || months_->currentIndex() < 0) return;
    layOut();
    showSelectedDate();
}

void Tcalendarfrm::selectCell(int column, int row)
{
    selectedColumn_ = column;
    selectedRow_ = row;
    showSelectedDate();
    // Two cells change their look, the old selection and the new one, so the whole viewport is
    // repainted.
    cal_->viewport()->update();
}

void Tcalendarfrm::pick()
{
    // With no date on the label there is nothing to pick, and the dialog stays open.
    if (label1_->text().isEmpty()) return;
    PickedJalaliDate = label1_->text();
    // Derived from the picked string itself, so both results name the same day.
    PickedGregorianDate = JalaliToGregorian(PickedJalaliDate);
    reject();
}

// An empty or unreadable year box leaves the year as it is.
void Tcalendarfrm::stepYear(int delta)
{
    bool ok = false;
    const int year = y_->text().toInt(&ok);
    if (!ok) return;
    // Stops at the ends of the range: 1300 does not step down, nor 1500 up. The grid follows
    // through textChanged.
    if ((delta < 0 && year > 1300) || (delta > 0 && year < 1500))
        y_->setText(QString::number(year + delta));
}

void Tcalendarfrm::stepMonth(int delta)
{
    const int index = months_->currentIndex();
    // Does not run over into another year: the last month stays put on a step forward, as does the
    // first on a step back.
    if ((delta < 0 && index > 0) || (delta > 0 && index < months_->count() - 1))
        months_->setCurrentIndex(index + delta);
    monthsChange();
}

void Tcalendarfrm::reject()
{
    // Escape and the window's close button also arrive here, so each way out gives the same result
    // code.
    done(int(ModalResult::Cancel));
}

void Tcalendarfrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Today is already selected, so with the focus here one key press picks it.
    button1_->setFocus(Qt::OtherFocusReason);
}

bool Tcalendarfrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ && event->type() == QEvent::MouseButtonPress) {
        popupMenu1_->popup(QCursor::pos());
        return true;
    }
    if (watched == cal_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pick();
            // Consumed, so that the key does not travel on to the dialog, where Enter can click
            // the default button.
            return true;
        }
    }
    if (watched == label2_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            goToToday();
            return true;
        case QEvent::Enter:
            label2_->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
            // Hover events only restyle the label and then go on to the normal handling, unlike
            // the press above.
            break;
        case QEvent::Leave:
            label2_->setStyleSheet(QStringLiteral("color: blue;"));
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
