/*
 * Runs a dialog that gives the region's units new site passwords, sends them to the site and
 * prints them. OpenRegionOrgs loads m_units through fillGrid, and from then on that list is the
 * common source: grid rows match its rows by index, and generating, pushing, showing and both
 * reports read it rather than the cells. Generating writes to the database and reloads the list;
 * pushing sends the pass values as last loaded, so it is a separate step that comes after. The
 * radio pair decides whether generating and pushing act on the current row or on the whole loaded
 * list.
 */
#include "exchange/site/unit_passwords_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/site/site_wait.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/unit_passwords.h"
#include "exchange/site/web_connection.h"
#include "platform/jalali.h"
#include "widgets/html_print.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace exchange
{

// Builds the widgets and their wiring only. No query runs here, so m_units stays empty until
// OpenRegionOrgs is called. The connection and the session are kept as references and must outlive
// the dialog.
TGeneratePassword::TGeneratePassword(db::Connection& a, const foundation::Session& s,
                                     QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("GeneratePassword"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("ايجاد کلمه عبور تصادفي"));
    resize(560, 560);
    lblRegion = new QLabel(QStringLiteral("منطقه جاري"), this);
    lblRegion->setObjectName(QStringLiteral("lblRegion"));
    QFont bold = lblRegion->font();
    bold.setBold(true);
    lblRegion->setFont(bold);
    rdoAll = new QRadioButton(
        QStringLiteral("همه واحدهاي سازماني(فقط تغيير رمز واحدهايي که در سايت موجود هستند)"), this);
    rdoOne =
        new QRadioButton(QStringLiteral("فقط اين واحد(در صورتي که در سايت نبود اضافه کن)"), this);
    rdoAll->setChecked(true);
    grdUnits = new QTableWidget(0, 3, this);
    grdUnits->setObjectName(QStringLiteral("grdUnits"));
    grdUnits->setHorizontalHeaderLabels(
        {QStringLiteral("کد واحد"), QStringLiteral("نام واحد"), QStringLiteral("دوره تحصيلي")});
    grdUnits->setColumnWidth(0, 100);
    grdUnits->setColumnWidth(1, 250);
    grdUnits->setColumnWidth(2, 90);
    grdUnits->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUnits->setSelectionMode(QAbstractItemView::SingleSelection);
    grdUnits->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdUnits->verticalHeader()->hide();
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setLayoutDirection(Qt::LeftToRight);
    btnShow = new QPushButton(QStringLiteral("نمايش رمز اين واحد"), this);
    btnGenerate = new QPushButton(QStringLiteral("ساخت رمز تصادفي"), this);
    btnPush = new QPushButton(QStringLiteral("بروزرساني سايت"), this);
    btnSummary = new QPushButton(QStringLiteral("گزارش اجمالي "), this);
    btnLetters = new QPushButton(QStringLiteral("گزارش تفصيلي"), this);
    auto* btnExit = new QPushButton(QStringLiteral("خروج"), this);
    progress = new QProgressBar(this);
    progress->setTextVisible(false);

    auto* code = new QHBoxLayout;
    lblCode = new QLabel(QStringLiteral("کد واحد"), this);
    code->addWidget(lblCode);
    code->addWidget(edtCode, 1);
    code->addWidget(btnShow);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnGenerate, btnPush, btnSummary, btnLetters})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnExit);
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblRegion);
    v->addWidget(rdoAll);
    v->addWidget(rdoOne);
    v->addLayout(code);
    v->addWidget(grdUnits, 1);
    v->addWidget(progress);
    v->addLayout(buttons);

    // The two radio buttons share one parent and so exclude each other: checking rdoAll unchecks
    // rdoOne, and this single signal reports both directions.
    connect(rdoOne, &QRadioButton::toggled, this, [this](bool one) { setOneUnit(one); });
    // textEdited fires for the user's typing alone, so the clear() inside filterChanged does not
    // call that slot again.
    connect(edtCode, &QLineEdit::textEdited, this, &TGeneratePassword::filterChanged);
    connect(btnGenerate, &QPushButton::clicked, this, &TGeneratePassword::generateClick);
    connect(btnPush, &QPushButton::clicked, this, &TGeneratePassword::pushClick);
    connect(btnShow, &QPushButton::clicked, this, &TGeneratePassword::showPasswordClick);
    connect(btnSummary, &QPushButton::clicked, this, &TGeneratePassword::summaryClick);
    connect(btnLetters, &QPushButton::clicked, this, &TGeneratePassword::lettersClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    // rdoAll was checked before the signals were connected, so nothing has hidden the one-unit
    // controls yet; this call does.
    setOneUnit(false);
}

void TGeneratePassword::OpenRegionOrgs()
{
    lblRegion->setText(m_s.RegionName.isEmpty() ? QStringLiteral("منطقه جاري") : m_s.RegionName);
    fillGrid();
}

// Loads m_units under m_filter (an invalid QVariant means no filter) and rebuilds the grid in the
// same order. Code that changes m_units must refill the grid too, since currentUnit uses the grid
// row as an index into m_units.
void TGeneratePassword::fillGrid()
{
    try {
        m_units = regionPasswordUnits(m_a, m_s.RegionId, m_s.YearId, m_filter);
    } catch (const db::DbError& e) {
        // Emptied so that the code below clears the grid as well; rows of the previous load might
        // not belong to the present filter.
        m_units = db::Rows();
        FormatDbError(m_a, e.text());
    }
    grdUnits->setRowCount(m_units.size());
    for (int i = 0; i < m_units.size(); ++i) {
        grdUnits->setItem(i, 0,
                          new QTableWidgetItem(m_units.value(i, QStringLiteral("id")).toString()));
        grdUnits->setItem(
            i, 1, new QTableWidgetItem(m_units.value(i, QStringLiteral("name")).toString()));
        grdUnits->setItem(
            i, 2,
            new QTableWidgetItem(m_units.value(i, QStringLiteral("section_name")).toString()));
    }
    // The first row becomes current, so one-unit mode has a target at once. A caller that wants
    // another row must set it after this.
    if (m_units.size()) grdUnits->setCurrentCell(0, 0);
}

bool TGeneratePassword::oneUnit() const
{
    return rdoOne->isChecked();
}

void TGeneratePassword::setOneUnit(bool one)
{
    // When the mode is changed from code, setChecked fires toggled and enters this method a second
    // time. By then rdoOne agrees with the argument, so the recursion ends there.
    if (rdoOne->isChecked() != one) (one ? rdoOne : rdoAll)->setChecked(true);
    grdUnits->setVisible(one);
    edtCode->setVisible(one);
    btnShow->setVisible(one);
    lblCode->setVisible(one);
}

// Runs, and queries, at each edit of the code box. "1204" sets the filter to 1204; "12a" or "0"
// brings the message, empties the box and loads the unfiltered list.
void TGeneratePassword::filterChanged()
{
    const QString typed = edtCode->text().trimmed();
    bool ok = typed.isEmpty();
    const qint64 id = typed.toLongLong(&ok);
    // Tested before ok, because toLongLong reports failure for an empty string, which here only
    // means no filter.
    if (typed.isEmpty()) {
        m_filter = QVariant();
    } else if (!ok || id <= 0) {
        ShowPersianMessage(QStringLiteral("کد واحد بايد عدد باشد"));
        edtCode->clear();
        m_filter = QVariant();
    } else {
        m_filter = id;
    }
    fillGrid();
}

qint64 TGeneratePassword::currentUnit() const
{
    const int row = grdUnits->currentRow();
    // currentRow() is -1 when no cell is current. 0 can stand for "none" because the callers treat
    // it so, and filterChanged accepts only ids above 0.
    return row < 0 || row >= m_units.size() ? 0
                                            : m_units.value(row, QStringLiteral("id")).toLongLong();
}

// The ids generateClick works on: at most one in one-unit mode, otherwise one for each loaded row.
// In one-unit mode an empty list is how generateClick learns that nothing is selected.
QList<qint64> TGeneratePassword::targetUnits() const
{
    QList<qint64> ids;
    if (oneUnit()) {
        if (const qint64 id = currentUnit()) ids << id;
        return ids;
    }
    for (int i = 0; i < m_units.size(); ++i)
        ids << m_units.value(i, QStringLiteral("id")).toLongLong();
    return ids;
}

void TGeneratePassword::generateClick()
{
    if (PersianRemovalDlg(QStringLiteral("آيا براي تغيير رمز مطمئن هستيد ؟ "),
                          MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::No)
        return;
    const QList<qint64> ids = targetUnits();
    if (oneUnit() && ids.isEmpty()) {
        ShowPersianMessage(QStringLiteral("لطفا ابتدا يک واحد سازماني انتخاب کنيد"));
        return;
    }
    progress->setRange(0, int(ids.size()));
    try {
        // Handling events after each unit lets the bar repaint. User input is held back, so a
        // second click cannot start another run in the middle of this one.
        generateUnitPasswords(m_a, m_s.RegionId, ids, [this](int k) {
            progress->setValue(k);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const db::DbError& e) {
        progress->setValue(0);
        FormatDbError(m_a, e.text());
        return;
    }
    progress->setValue(0);
    // fillGrid brings in the new pass values, which pushing, showing and the letters need, but it
    // moves the cursor to the first row. The old index is saved before and put back if the grid
    // still has that row.
    const int row = grdUnits->currentRow();
    fillGrid();
    if (row >= 0 && row < grdUnits->rowCount()) grdUnits->setCurrentCell(row, 0);
    ShowPersianMessage(QStringLiteral("رمز تصادفي ايجاد شد "));
}

void TGeneratePassword::pushClick()
{
    // Past this check, one-unit mode has a current row that is a valid index into m_units; reading
    // pass and sends[0] below relies on it.
    if (oneUnit() && currentUnit() == 0) {
        ShowPersianMessage(QStringLiteral("لطفا ابتدا يک واحد سازماني انتخاب کنيد"));
        return;
    }
    // What each unit sends, read before anything goes out.
    QList<QPair<qint64, QString>> sends;
    if (oneUnit()) {
        const int row = grdUnits->currentRow();
        // pass goes out in its stored, scrambled form, the form sitePasswordStatement takes; it is
        // not turned back into digits here.
        sends << qMakePair(currentUnit(), m_units.value(row, QStringLiteral("pass")).toString());
    } else {
        for (int i = 0; i < m_units.size(); ++i)
            sends << qMakePair(m_units.value(i, QStringLiteral("id")).toLongLong(),
                               m_units.value(i, QStringLiteral("pass")).toString());
    }
    QString failure;
    QProgressBar* wait = CreateWaitProgress(int(sends.size()), this);
    TWebConnectionEx site(1, m_s);
    if (oneUnit()) {
        // One-unit mode transfers the unit's b_orgs row first, so that a unit the site lacks can
        // be added before its password is set, as the label of rdoOne says. If the transfer fails,
        // the password is not sent.
        TSyncClass sync(m_a, m_s);
        sync.TrayAnimation = false;
        TransferRequest r;
        r.TableName = QStringLiteral("b_orgs");
        r.Direction = 2;
        r.ImportType = 2;
        r.EndpointKind = 1;
        r.WhereText = SyncWhere(QStringLiteral("id = ?"), {sends[0].first});
        r.UseIndy = m_s.UseIndyClient;
        r.Keys = {QStringLiteral("id")};
        sync.TransferOrgsTable(r);
        if (sync.Failed) {
            CloseWaitProgress(wait);
            ShowPersianMessage(QStringLiteral("خطا در بروز رساني : ") + sync.LastError);
            return;
        }
        if (site.ExecuteListAtSite(
                {sitePasswordStatement(sends[0].first, sends[0].second, m_s.RegionId)}) < 0)
            failure = QStringLiteral("خطا در بروز آوري  : ") + site.GetConnectionLastError();
        if (wait) wait->setValue(1);
        CloseWaitProgress(wait);
        ShowPersianMessage(failure.isEmpty() ? QStringLiteral("بروز آوري انجام شد") : failure);
        return;
    }
    QStringList failures;
    // "انصراف" on a unit's wait ends the whole push.
    const int cancels = SiteWait::cancels();
    int sent = 0;
    // The cancel count is compared with its value from before the loop, not with 0, so a wait
    // cancelled earlier does not stop this push.
    for (; sent < sends.size() && SiteWait::cancels() == cancels; ++sent) {
        // The count is looked at again after the call: a failure that comes with a cancelled wait
        // is not listed as a site error.
        if (site.ExecuteListAtSite(
                {sitePasswordStatement(sends[sent].first, sends[sent].second, m_s.RegionId)}) < 0 &&
            SiteWait::cancels() == cancels)
            failures << QStringLiteral("خطا در بروز آوري  : ") + site.GetConnectionLastError();
        if (wait) wait->setValue(sent + 1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    CloseWaitProgress(wait);
    if (SiteWait::cancels() != cancels) {
        // The loop adds 1 to sent for the cancelled unit too, and the + 1 takes it back. With 10
        // units and a cancel on the fourth, sent is 4 and the message says 10 - 4 + 1 = 7 of 10.
        ShowPersianMessage(
            QStringLiteral("بروز آوري به درخواست كاربر لغو شد؛ رمز %1 واحد از %2 واحد فرستاده نشد")
                .arg(sends.size() - sent + 1)
                .arg(sends.size()));
        return;
    }
    // The errors of the units that failed, then the end; the push went on past each.
    if (!failures.isEmpty()) {
        // A site that is down gives the same text for unit after unit; each different text is
        // shown once.
        failures.removeDuplicates();
        ShowPersianMessage(failures.join(u'\n'));
    }
    ShowPersianMessage(QStringLiteral("بروز آوري انجام شد"));
}

void TGeneratePassword::showPasswordClick()
{
    const int row = grdUnits->currentRow();
    if (row < 0 || row >= m_units.size()) {
        ShowPersianMessage(QStringLiteral("لطفا ابتدا يک واحد سازماني انتخاب کنيد"));
        return;
    }
    ShowPersianMessage(shownUnitPassword(m_units.value(row, QStringLiteral("pass"))));
}

// Needs the database besides m_units, for the annexed and complex units, and so can throw
// db::DbError. summaryClick catches it before any preview opens; other callers must do so
// themselves.
QString TGeneratePassword::summaryHtml()
{
    return unitPasswordSummaryHtml(m_a, m_units, m_s.RegionId, m_s.YearId);
}

QString TGeneratePassword::lettersHtml() const
{
    return unitPasswordLettersHtml(m_units, unitPasswordLetterText());
}

void TGeneratePassword::summaryClick()
{
    QString html;
    try {
        html = summaryHtml();
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // The last argument carries the Jalali date and the time in 24-hour form; the letters pass an
    // empty string in its place.
    previewHtml(this, QStringLiteral("گزارش اجمالي "), html,
                DateTimeToJalali(QDate::currentDate()) + u' ' +
                    QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

void TGeneratePassword::lettersClick()
{
    previewHtml(this, QStringLiteral("گزارش تفصيلي"), lettersHtml(), QString());
}

} // namespace exchange
