/*
 * Shows a user when data may be sent to the site and what was sent lately, on two tabs. The first
 * tab asks two site connections for the current period, clock and sending window, then adds the
 * last send date and a notice from the local database. The second fills a grid with the send log,
 * for the current user or for all. Both reads run on the calling thread and report through a
 * progress bar, and a site failure on the first tab does not keep the local part from being shown.
 */
#include "exchange/site/transfer_status_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "exchange/site/error_texts.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/sync_where.h"
#include "exchange/site/web_connection.h"
#include "platform/jalali.h"
#include "platform/result_set.h"
#include "server/exchange/send_status.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace exchange
{

namespace
{

// Turns the procedure's state into the text for the user. Any state outside 0 to 3 gives an empty
// string, and readStatus then adds no line.
QString noticeOf(int st)
{
    switch (st) {
    case 0:
        return QStringLiteral(
            "اطلاعات شما در اين  دوره با موفقيت از سوي سايت دريافت شده و تا دوره بعدي احتياجي به "
            "ارسال اطلاعات نيست. متشكريم");
    case 1:
        return QStringLiteral(
            "كاربر گرامي شما طي يك ماه گذشته هيچ ارسالي نداشته ايد وسيستم شما در وضعيت قفل به سر "
            "ميبرد . لطفا در اسرع وقت اقدام نماييد ");
    case 2:
        return QStringLiteral(
            "كاربر گرامي شما وارد محدوده زمان ارسال اطلاعات شده ايد . لطفا تا اتمام محدوده زمان "
            "تعيين شده نسبت به ارسال كامل اطلاعات اقدام فرماييد  ");
    case 3:
        return QStringLiteral(
            " كاربر گرامي متاسفانه طي دوره هاي قبلي ارسال نداشته ايد وسيستم شما در حالت تعليق "
            "ميباشد . لطفا در اسرع وقت اقدام فرماييد ");
    default:
        return {};
    }
}

} // namespace

// Builds both tabs in code and connects the buttons. Nothing is read here: the memo and the grid
// stay empty until the user clicks.
TFrm_status_Transfer::TFrm_status_Transfer(db::Connection& a, const foundation::Session& s,
                                           QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("Frm_status_Transfer"));
    // Closing the window destroys the object, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("آخرين وضعيت ارسال اطلاعات"));
    resize(720, 480);
    pages = new QTabWidget(this);

    auto* statusPage = new QWidget(pages);
    btnStatus = new QPushButton(QStringLiteral("دريافت زمانهاي مجاز ارسال از سايت"), statusPage);
    btnStatus->setObjectName(QStringLiteral("btnStatus"));
    mmoStatus = new QPlainTextEdit(statusPage);
    mmoStatus->setObjectName(QStringLiteral("mmoStatus"));
    mmoStatus->setReadOnly(true);
    letters::setPersianMemo(mmoStatus);
    prgStatus = new QProgressBar(statusPage);
    prgStatus->setRange(0, 100);
    // Hidden until a read begins; readStatus shows it and hides it again at its end.
    prgStatus->hide();
    auto* sv = new QVBoxLayout(statusPage);
    auto* sb = new QHBoxLayout;
    sb->addWidget(btnStatus);
    sb->addStretch();
    sv->addLayout(sb);
    sv->addWidget(mmoStatus, 1);
    sv->addWidget(prgStatus);
    pages->addTab(statusPage, QStringLiteral("بررسي آخرين وضعيت ارسال"));

    auto* sendsPage = new QWidget(pages);
    btnSends = new QPushButton(QStringLiteral("جزئيات ارسالها طي يك ماه گذشته"), sendsPage);
    btnSends->setObjectName(QStringLiteral("btnSends"));
    rdoMine = new QRadioButton(QStringLiteral("ارسال توسط كاربر فعلي"), sendsPage);
    rdoAll = new QRadioButton(QStringLiteral("ارسال توسط تمامي كاربران"), sendsPage);
    rdoMine->setChecked(true);
    // The four columns are filled by fixed number in readSends: date, table, user, record count. A
    // change of order has to be made in both places.
    grdSends = new QTableWidget(0, 4, sendsPage);
    grdSends->setObjectName(QStringLiteral("grdSends"));
    grdSends->setHorizontalHeaderLabels({QStringLiteral("تاريخ ارسال"), QStringLiteral("جدول"),
                                         QStringLiteral("کاربر"),
                                         QStringLiteral("تعداد رکورد ارسالي")});
    grdSends->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSends->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSends->verticalHeader()->hide();
    grdSends->setColumnWidth(0, 140);
    grdSends->setColumnWidth(1, 240);
    grdSends->horizontalHeader()->setStretchLastSection(true);
    prgSends = new QProgressBar(sendsPage);
    prgSends->setRange(0, 100);
    prgSends->hide();
    auto* dv = new QVBoxLayout(sendsPage);
    auto* db = new QHBoxLayout;
    db->addWidget(btnSends);
    db->addWidget(rdoMine);
    db->addWidget(rdoAll);
    db->addStretch();
    dv->addLayout(db);
    dv->addWidget(grdSends, 1);
    dv->addWidget(prgSends);
    pages->addTab(sendsPage, QStringLiteral("جزئيات ارسال اطلاعات"));

    auto* btnExit = new QPushButton(QStringLiteral("خروج"), this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(pages, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnExit);
    v->addLayout(bottom);

    connect(btnStatus, &QPushButton::clicked, this, &TFrm_status_Transfer::readStatus);
    connect(btnSends, &QPushButton::clicked, this, &TFrm_status_Transfer::readSends);
    // The signal is clicked, not toggled, so one choice causes one read. With toggled, both radio
    // buttons would fire on a change. Clicking the button already chosen reads the list again.
    connect(rdoMine, &QRadioButton::clicked, this, &TFrm_status_Transfer::readSends);
    connect(rdoAll, &QRadioButton::clicked, this, &TFrm_status_Transfer::readSends);
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
}

// Appends a line and moves the bar by 10, stopping at 100: from its start at 10 it is full after
// nine lines. The events are run so that the line is painted while the read blocks the thread;
// user input is excluded, so a click cannot start a second read inside this one.
void TFrm_status_Transfer::add(const QString& line)
{
    mmoStatus->appendPlainText(line);
    prgStatus->setValue(qMin(100, prgStatus->value() + 10));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrm_status_Transfer::fail(const QString& message)
{
    prgStatus->hide();
    ShowPersianMessage(message);
}

// Works in three steps: the site's period and clock, the region's sending window, then the local
// database. Site failures are collected and shown in one message before the local step, which runs
// regardless. A database error ends the method with its own message.
void TFrm_status_Transfer::readStatus()
{
    mmoStatus->clear();
    prgStatus->setValue(10);
    prgStatus->show();
    // Each failure with its reason, said once at the end.
    QStringList failures;
    // For calls that failed, where the connection has a reason to quote. Replies that arrived but
    // do not fit are noted without it, in the branches below.
    const auto failed = [&](const QString& what, const TWebConnectionEx& site) {
        const QString line = what + QStringLiteral(": ") + site.GetConnectionLastError();
        add(line);
        failures << line;
    };
    {
        TWebConnectionEx site(1, m_s);
        platform::ResultSet r;
        const qint64 got = site.SelectAtSite(siteYearQuery(), r);
        // The values are read by position, so the reply must have exactly two columns and at least
        // one row.
        if (got >= 0 && r.fieldCount() == 2 && r.rowCount() > 0) {
            add(QStringLiteral(" سال جاري در روي سايت : ") + r.value(0, 0).toString());
            add(QStringLiteral("دوره جاري در روي سايت : ") + r.value(0, 1).toString());
        } else if (got >= 0) {
            failures << QStringLiteral("سيستم قادر به دريافت تنظيمات آمار از سايت نيست");
            add(failures.last());
        } else {
            failed(QStringLiteral("سيستم قادر به دريافت تنظيمات آمار از سايت نيست"), site);
        }
        // A site that gave no reply is not asked again.
        const QDateTime now = got == -4 ? QDateTime() : site.GetServerDate();
        if (now.isValid()) {
            add(QStringLiteral(" تاريخ جاري در روي سايت : ") +
                now.date().toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("  ==== ") +
                DateTimeToJalali(now.date()));
            add(QStringLiteral(" ساعت جاري در روي سايت : ") +
                now.time().toString(QStringLiteral("HH:mm:ss")));
        } else if (got != -4) {
            failed(QStringLiteral("سيستم قادر به دريافت تنظيمات تاريخ سرور از سايت نيست"), site);
        }
    }
    {
        TWebConnectionEx centre(4, m_s);
        platform::ResultSet r;
        const qint64 got = centre.SelectAtSite(sendWindowQuery(m_s.RegionId), r);
        // A first value of 0 is not a start day: it means the region has no permission to send,
        // and the next branch reports that. This test must come first, as that branch checks only
        // the shape of the reply.
        if (got >= 0 && r.fieldCount() == 4 && r.rowCount() > 0 && r.value(0, 0).toInt() != 0) {
            add(QStringLiteral("روز شروع مهلت ارسال := ") + r.value(0, 0).toString());
            add(QStringLiteral("روز پايان مهلت ارسال := ") + r.value(0, 1).toString());
            add(QStringLiteral("زمان شروع در غير مهلت := ") + r.value(0, 2).toString());
            add(QStringLiteral("زمان انتها در غير مهلت :=") + r.value(0, 3).toString());
        } else if (got >= 0 && r.fieldCount() == 4 && r.rowCount() > 0) {
            failures << QStringLiteral("امكان ارسال اطلاعات براي منطقه وجود ندارد");
            add(failures.last());
        } else if (got >= 0) {
            failures << QStringLiteral("سيستم قادر به دريافت تنظيمات سرور از سايت نيست");
            add(failures.last());
        } else {
            failed(QStringLiteral("سيستم قادر به دريافت تنظيمات سرور از سايت نيست"), centre);
        }
    }
    // Both site connections have gone out of scope by now, so neither is held open while the
    // message waits for the user.
    if (!failures.isEmpty()) fail(failures.join(u'\n'));
    add(QString());
    add(QStringLiteral("---------------"));
    add(QString());
    try {
        const QDate last = server::lastSendDate(m_a, m_s.RegionId);
        // With no valid last send the title is still written, with nothing after it.
        add(QStringLiteral(" تاريخ آخرين ارسال موفقيت آميز := ") +
            (last.isValid() ? DateTimeToJalali(last) : QString()));
        const QString local = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
        // Judges the state from the site's date and window as the session holds them, not from the
        // replies read above, together with this computer's date.
        const db::ProcResult r = m_a.call(QStringLiteral("Stp_WorkPermit"),
                                          {{QStringLiteral("@ServerDate"), m_s.SiteDate},
                                           {QStringLiteral("@StartDay"), m_s.SendStartDay},
                                           {QStringLiteral("@EndDay"), m_s.SendEndDay},
                                           {QStringLiteral("@LocalDate"), local},
                                           {QStringLiteral("@ThisRegion_Id"), m_s.RegionId}});
        add(QString());
        add(QStringLiteral("* راهنماي كاربر :"));
        const QVariant st = r.output(QStringLiteral("@st"));
        // The null test matters: toInt turns null into 0, and 0 is the notice that everything was
        // received.
        const QString notice = st.isNull() ? QString() : noticeOf(st.toInt());
        if (!notice.isEmpty()) add(notice);
    } catch (const db::DbError& e) {
        prgStatus->hide();
        FormatDbError(m_a, e.text());
        return;
    }
    prgStatus->hide();
}

// Reads the send log and rebuilds the grid. The filter is taken from the radio buttons at the
// moment of the call, which is why both of them are connected here.
void TFrm_status_Transfer::readSends()
{
    prgSends->setValue(10);
    prgSends->show();
    const QString sql = sendLogsQuery(m_s.RegionId, rdoMine->isChecked(), m_s.UserCode);
    TWebConnectionEx centre(4, m_s);
    platform::ResultSet r;
    prgSends->setValue(40);
    if (centre.SelectAtSite(sql, r) < 0) {
        prgSends->hide();
        // The old rows are cleared so that the result of an earlier choice does not stand under
        // the new one.
        grdSends->setRowCount(0);
        const QString raw = centre.GetConnectionLastError();
        const QString shown = userErrorText(m_a, raw);
        // When the user is shown a translated text, the raw one goes to the error log so that its
        // detail is not lost. If both are the same there is nothing to add.
        if (shown != raw.trimmed()) logErrorDetail(QStringLiteral("paygah_logs"), raw);
        const QString message = QStringLiteral("جزئيات ارسالها از سايت دريافت نشد : ") + shown;
        const QString details = centre.GetConnectionLastErrorDetails();
        // The form with details is used only when they say more than the error text itself.
        if (details.isEmpty() || details == raw)
            ShowPersianMessage(message);
        else
            ShowMessageWithDetails(message, details);
        return;
    }
    prgSends->setValue(80);
    // Columns are found by name, so their order in the reply does not matter. One that is absent
    // gives a negative index, and its cells stay blank while the rest of the list is still shown.
    const int date = r.indexOf(QStringLiteral("logdate"));
    const int table = r.indexOf(QStringLiteral("table_alias"));
    const int name = r.indexOf(QStringLiteral("table_name"));
    // The title this program's dictionary gives a table, else the site's, else its name.
    QHash<QString, QString> titles;
    // Looks a table up in the dictionary once and keeps the answer in titles under the lower-case
    // name, so many rows of one table cost one look-up. Rows whose names differ only in case share
    // the title found first. A row without a table name shows the site's title and is not cached.
    const auto titleAt = [&](int i) {
        const QString key = name >= 0 ? r.value(i, name).toString().trimmed() : QString();
        const QString site = table >= 0 ? r.value(i, table).toString().trimmed() : QString();
        if (key.isEmpty()) return site;
        auto it = titles.find(key.toLower());
        if (it == titles.end()) {
            QString t = dictionaryTableTitle(m_a, key);
            if (t.isEmpty()) t = site.isEmpty() ? key : site;
            it = titles.insert(key.toLower(), t);
        }
        return *it;
    };
    const int user = r.indexOf(QStringLiteral("username"));
    const int count = r.indexOf(QStringLiteral("recordcount"));
    // The rows must exist before setItem is called. The grid takes ownership of the items, and an
    // item set earlier in the same cell is deleted by the new one.
    grdSends->setRowCount(r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i) {
        // A missing or unreadable date gives an invalid value and an empty cell; a valid one shows
        // the Jalali date with hours and minutes.
        const QDateTime when = date >= 0 ? r.value(i, date).toDateTime() : QDateTime();
        grdSends->setItem(
            i, 0,
            new QTableWidgetItem(when.isValid() ? DateTimeToJalali(when.date()) + u' ' +
                                                      when.time().toString(QStringLiteral("HH:mm"))
                                                : QString()));
        grdSends->setItem(i, 1, new QTableWidgetItem(titleAt(i)));
        grdSends->setItem(
            i, 2, new QTableWidgetItem(user >= 0 ? r.value(i, user).toString() : QString()));
        grdSends->setItem(
            i, 3, new QTableWidgetItem(count >= 0 ? r.value(i, count).toString() : QString()));
    }
    prgSends->hide();
}

} // namespace exchange
