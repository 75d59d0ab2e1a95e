/*
 * Shows a region's units beside the forms of the current unit and lets the user tick units whose
 * forms are to be marked complete at the site. Opening the window builds the temporary tables and
 * fills both grids; the review button then reads the site's ticks and enables sending only if a
 * form is left. A send works on the ticked units and, when it succeeds, runs the review again so
 * the grids show the new state. The grids are always refilled from the temporary tables, and the
 * unit's id kept in the first column links a row to its data.
 */
#include "exchange/site/form_completion_form.h"

#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/site/form_completion.h"
#include "exchange/site/web_connection.h"
#include "widgets/persian_dialogs.h"
#include "widgets/read_only_table.h"
#include "widgets/small_routines.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace exchange
{

namespace
{

QTableWidgetItem* item(const QString& text)
{
    auto* i = new QTableWidgetItem(text);
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return i;
}

// Without the user-checkable flag the box only displays the state. Any value other than 1, null
// included, shows as unticked.
QTableWidgetItem* flagItem(const QVariant& value)
{
    auto* i = new QTableWidgetItem;
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    i->setCheckState(value.toInt() == 1 ? Qt::Checked : Qt::Unchecked);
    return i;
}

QTableWidget* grid(QWidget* parent, const QStringList& headers)
{
    return makeReadOnlyTable(parent, headers, "");
}

} // namespace

TFrmStatus_Form600::TFrmStatus_Form600(db::Connection& a, const foundation::Session& s,
                                       QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("FrmStatus_Form600"));
    // Closing the window deletes it, so it must be created with new and not used after it is
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("تكميل وضعيت فرمهاي واحدهاي سازماني در سايت"));
    resize(900, 560);
    auto* heading = new QLabel(QStringLiteral("تكميل وضعيت فرمهاي واحدهاي سازماني در سايت"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    heading->setFont(bold);
    grdUnits = grid(this, {QString(), QStringLiteral("ارسال"), QStringLiteral("كد واحد سازماني"),
                           QStringLiteral("نام واحد سازماني")});
    grdUnits->setObjectName(QStringLiteral("grdUnits"));
    grdUnits->setColumnWidth(0, 30);
    grdUnits->setColumnWidth(1, 50);
    grdUnits->setColumnWidth(2, 110);
    grdForms = grid(this, {QStringLiteral("خاتمه"), QStringLiteral("شماره فرم"),
                           QStringLiteral("كد فرم"), QStringLiteral("نام فرم")});
    grdForms->setObjectName(QStringLiteral("grdForms"));
    grdForms->setColumnWidth(0, 50);
    grdForms->setColumnWidth(1, 70);
    grdForms->setColumnWidth(2, 80);
    btnReview = new QPushButton(QStringLiteral("بررسي اطلاعات"), this);
    btnSend = new QPushButton(QStringLiteral("اعمال تغييرات"), this);
    // Stays off until a review has found forms left to tick, because the send relies on the marks
    // the review makes.
    btnSend->setEnabled(false);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFrameShape(QFrame::StyledPanel);
    lblStatus->setMinimumHeight(24);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(grdUnits);
    split->addWidget(grdForms);
    split->setSizes({480, 420});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnReview);
    buttons->addWidget(btnSend);
    buttons->addStretch();
    auto* v = new QVBoxLayout(this);
    v->addWidget(heading);
    v->addWidget(split, 1);
    v->addLayout(buttons);
    v->addWidget(lblStatus);

    connect(btnReview, &QPushButton::clicked, this, &TFrmStatus_Form600::reviewClick);
    connect(btnSend, &QPushButton::clicked, this, &TFrmStatus_Form600::sendClick);
    connect(grdUnits, &QTableWidget::currentCellChanged, this, [this] { showForms(); });

    // The order is fixed: the tables must exist before they are filled, and the units must be
    // there before forms are matched to them. The first openUnits shows the list during the slower
    // build. A database error is reported and the window stays open with whatever was loaded.
    try {
        createCompletionTables(m_a);
        fillCompletionUnits(m_a, m_s.RegionId, m_s.YearId);
        openUnits();
        buildForms();
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
}

// Runs the matching under a progress bar, then reloads the units, since those without a form have
// been removed from the table.
void TFrmStatus_Form600::buildForms()
{
    QProgressBar* bar = CreateWaitProgress(1, this);
    try {
        buildCompletionForms(m_a, m_s.StatisticId, m_s.YearId, foundation::dataRegionOf(m_a, m_s),
                             [bar](int position, int maximum) {
                                 // With no forms the maximum arrives as 0, and a bar running from
                                 // 0 to 0 would show as busy; 1 avoids that.
                                 bar->setMaximum(qMax(1, maximum));
                                 bar->setValue(position);
                                 // Lets the bar repaint during the loop while clicks and keys
                                 // wait, so no other action can start in the middle of the build.
                                 QCoreApplication::processEvents(
                                     QEventLoop::ExcludeUserInputEvents);
                             });
    } catch (const db::DbError& e) {
        // The bar has to be closed on this path too; the error then goes on to the constructor,
        // which reports it.
        CloseWaitProgress(bar);
        throw;
    }
    CloseWaitProgress(bar);
    openUnits();
}

void TFrmStatus_Form600::openUnits()
{
    // Read before the rows are replaced, so ticks survive a reload. They are matched by unit id,
    // not row number, because completed units move to the top after a review.
    const QList<qint64> selected = selectedUnits();
    const db::Rows rows = completionUnits(m_a);
    // Filling the grid and moving the current cell would otherwise trigger showForms on
    // half-filled rows; it is called once at the end instead.
    QSignalBlocker block(grdUnits);
    grdUnits->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const qint64 id = rows[i].integer(QStringLiteral("org_id"));
        auto* pick = new QTableWidgetItem;
        pick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        pick->setCheckState(selected.contains(id) ? Qt::Checked : Qt::Unchecked);
        // showForms, selectUnit and selectedUnits all read the unit's id from here, not from the
        // displayed text.
        pick->setData(Qt::UserRole, id);
        grdUnits->setItem(i, 0, pick);
        grdUnits->setItem(i, 1, flagItem(rows[i][QStringLiteral("st_transfer")]));
        grdUnits->setItem(i, 2, item(QString::number(id)));
        grdUnits->setItem(i, 3, item(rows[i].text(QStringLiteral("org_name"))));
    }
    if (rows.size()) grdUnits->setCurrentCell(0, 2);
    showForms();
}

// Empties the grid before any check, so having no current unit leaves no forms of an earlier one
// on view.
void TFrmStatus_Form600::showForms()
{
    const int row = grdUnits->currentRow();
    grdForms->setRowCount(0);
    if (row < 0 || !grdUnits->item(row, 0)) return;
    const db::Rows rows =
        completionForms(m_a, grdUnits->item(row, 0)->data(Qt::UserRole).toLongLong());
    grdForms->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        grdForms->setItem(i, 0, flagItem(rows[i][QStringLiteral("completed")]));
        grdForms->setItem(i, 1, item(rows[i].text(QStringLiteral("form_id"))));
        grdForms->setItem(i, 2, item(rows[i].text(QStringLiteral("code"))));
        grdForms->setItem(i, 3, item(rows[i].text(QStringLiteral("name"))));
    }
}

// Changes only the tick, not the current row; an id that is not in the grid has no effect.
void TFrmStatus_Form600::selectUnit(qint64 orgId, bool selected)
{
    for (int i = 0; i < grdUnits->rowCount(); ++i)
        if (grdUnits->item(i, 0)->data(Qt::UserRole).toLongLong() == orgId)
            grdUnits->item(i, 0)->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
}

QList<qint64> TFrmStatus_Form600::selectedUnits() const
{
    QList<qint64> out;
    // The item is checked for null because a row can exist before its cells are set.
    for (int i = 0; i < grdUnits->rowCount(); ++i)
        if (QTableWidgetItem* pick = grdUnits->item(i, 0);
            pick && pick->checkState() == Qt::Checked)
            out << pick->data(Qt::UserRole).toLongLong();
    return out;
}

// Handles pending paint events at once, since the work that follows a status text blocks the
// window.
void TFrmStatus_Form600::setStatus(const QString& text)
{
    lblStatus->setText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Reads the site's ticks and refreshes both grids from the result. On a failure the grids and the
// send button keep their earlier state.
void TFrmStatus_Form600::reviewClick()
{
    TWebConnectionEx site(1, m_s);
    QProgressBar* bar = nullptr;
    CompletionReview review;
    try {
        review = reviewCompletion(m_a, site, m_s, [&bar, this](int position, int maximum) {
            // The maximum is known only after the site has answered, so the bar is made at the
            // first step. If the site cannot be read, no step comes and the pointer stays null,
            // hence the tests before closing it.
            if (!bar) bar = CreateWaitProgress(maximum, this);
            bar->setValue(position);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const db::DbError& e) {
        if (bar) CloseWaitProgress(bar);
        FormatDbError(m_a, e.text());
        return;
    }
    if (bar) CloseWaitProgress(bar);
    if (!review.ok) {
        ShowPersianMessage(review.error);
        return;
    }
    openUnits();
    if (review.formsLeft) {
        setStatus(QString());
        btnSend->setEnabled(true);
    } else {
        btnSend->setEnabled(false);
        setStatus(QStringLiteral("فرمي براي ارسال وجود ندارد و تيك خاتمه تمامي فرم هاي  "
                                 "واحدهاي سازماني موردنظر خورده است"));
    }
}

// After a failed send the ticks and the send button stay as they were, so the user can try again
// without choosing the units anew.
void TFrmStatus_Form600::sendClick()
{
    const QList<qint64> units = selectedUnits();
    if (units.isEmpty()) {
        PersianMessageDlg(QStringLiteral("لطفا ابتدا واحدهاي سازماني موردنظر را انتخاب فرماييد و "
                                         "سپس ارسال فرماييد "),
                          MsgDlgType::Information, MsgDlgButton::OK);
        return;
    }
    setStatus(QStringLiteral("لطفا منتظر بمانيد ...."));
    QString error;
    bool sent = false;
    try {
        sent = sendCompletion(m_a, m_s, units, &error);
    } catch (const db::DbError& e) {
        setStatus(QString());
        FormatDbError(m_a, e.text());
        return;
    }
    if (!sent) {
        ShowPersianMessage(
            QStringLiteral("متاسفانه بروزآوري اطلاعات در سايت كلوپا با خطا روبرو شد : ") + error);
    } else {
        PersianMessageDlg(QStringLiteral("بروزآوري اطلاعات در سايت كلوپا با موفقيت انجام شد"),
                          MsgDlgType::Custom, MsgDlgButton::Yes);
        reviewClick();
        // Must follow the review, which enables the button again while forms are left. Another
        // send therefore needs a new press of the review button.
        btnSend->setEnabled(false);
    }
    lblStatus->clear();
}

} // namespace exchange
