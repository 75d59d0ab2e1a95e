/*
 * Runs a two-step connection test against the endpoint chosen by radio button. btnTestClick makes
 * a connection through the factory, asks for the central base's name, then for the active users,
 * and turns the elapsed time into the quality bar. The test button disables itself on each run,
 * and endpointEntered, reached by a click or by focus on a choice, enables it again and clears the
 * last result. All of it runs synchronously in the click handler.
 */
#include "exchange/site/site_tester_form.h"

#include "core/session.h"
#include "exchange/site/site_queries.h"
#include "exchange/site/web_connection.h"
#include "widgets/persian_dialogs.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <cmath>

namespace exchange
{

int connectionQuality(qint64 elapsedMs)
{
    // One unit is 0.9936 s, so t is nearly the seconds taken. 3000 ms gives t = 3.02 and 4.98 ×
    // 14.28 = 71. Up to about 0.99 s the cap of 100 holds; at 8000 ms the product is already
    // negative and the floor gives 10.
    const double t = (elapsedMs / 86400000.0) / 0.0000115;
    const double quality = qMin(100.0, (8 - t) * 14.28);
    return qMax(10, int(std::lround(quality)));
}

namespace
{
const char kHelp[] = "علل متداول عدم برقراري ارتباط با سايت:\n"
                     "1- بسته بودن پورت 211 توسط فايروال يا سرور ISA\n"
                     "2- استفاده از سرور Proxy\n"
                     "3- استفاده از اينترنت ملي\n"
                     "4- ويروس ها\n"
                     "5- قطعي هاي عمومي اينترنت کشور\n"
                     "6- ساير علل";

// A plain-text edit lays its lines out from the left whatever the widget's direction.
void readRightToLeft(QPlainTextEdit* edit)
{
    // The option is a copy: it is changed and set back, so the document's other text options stay
    // as they were.
    QTextOption option = edit->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight);
    edit->document()->setDefaultTextOption(option);
}

// The failed call's error, with the reason the transport or the site gave as its details.
void showSiteError(const TWebConnectionEx& site)
{
    const QString text = QStringLiteral("خطا در دريافت اطلاعات ") + site.GetConnectionLastError();
    const QString details = site.GetConnectionLastErrorDetails();
    // When the details only repeat the error, a plain message avoids showing the same text twice.
    if (details.isEmpty() || details == site.GetConnectionLastError())
        ::ShowPersianMessage(text);
    else
        ::ShowMessageWithDetails(text, details);
}
} // namespace

TfrmSiteTester::TfrmSiteTester(const foundation::Session& session, ConnectionFactory factory,
                               QWidget* parent)
    : QDialog(parent), s_(session), factory_(std::move(factory))
{
    setObjectName(QStringLiteral("frmSiteTester"));
    setWindowTitle(QStringLiteral("تست اتصال"));
    setLayoutDirection(Qt::RightToLeft);
    // Without a factory from the caller, real connections are made from s_. That is a reference,
    // so the session must outlive the form, and a change to it is seen by the next test.
    if (!factory_)
        factory_ = [this](quint8 kind) { return std::make_unique<TWebConnectionEx>(kind, s_); };

    auto* note = new QLabel(
        QStringLiteral("در صورتي که تست اتصال به سايت موفقيت اميز باشد مي توانيد اطمينان حاصل "
                       "نماييد که از نظر بستر شبکه اي مشکلي براي دريافت و ارسال داده ها با سايت "
                       "نخواهيد داشت"),
        this);
    note->setWordWrap(true);
    // kHelp is a plain char array read as UTF-8, so this source must stay saved in that encoding.
    auto* help = new QPlainTextEdit(QString::fromUtf8(kHelp), this);
    help->setReadOnly(true);
    readRightToLeft(help);
    help->setMaximumHeight(130);

    auto* endpoints = new QGroupBox(this);
    rbDataCenter = new QRadioButton(QStringLiteral("پايگاه"), endpoints);
    rbDataCenter->setObjectName(QStringLiteral("rbDataCenter"));
    rbSetad = new QRadioButton(QStringLiteral("ستاد"), endpoints);
    rbSetad->setObjectName(QStringLiteral("rbSetad"));
    rbState = new QRadioButton(QStringLiteral("استان"), endpoints);
    rbState->setObjectName(QStringLiteral("rbState"));
    rbDataCenter->setChecked(true);
    auto* group = new QButtonGroup(this);
    auto* row = new QHBoxLayout(endpoints);
    for (QRadioButton* rb : {rbDataCenter, rbSetad, rbState}) {
        group->addButton(rb);
        row->addWidget(rb);
        // `clicked` also fires on the choice that is already checked, which `toggled` would not;
        // clicking it again is how the same endpoint is tested a second time.
        connect(rb, &QRadioButton::clicked, this, &TfrmSiteTester::endpointEntered);
        // entering a choice by the keyboard counts as choosing it
        rb->installEventFilter(this);
    }

    btnTest = new QPushButton(QStringLiteral("تست اتصال"), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    connect(btnTest, &QPushButton::clicked, this, &TfrmSiteTester::btnTestClick);
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    readRightToLeft(memo);
    lblQuality = new QLabel(QStringLiteral("درجه مرغوبيت اتصال"), this);
    pbQuality = new QProgressBar(this);
    pbQuality->setObjectName(QStringLiteral("pbQuality"));
    pbQuality->setRange(0, 100);
    pbQuality->setValue(0);
    imgSuccess = new QLabel(this);
    imgSuccess->setObjectName(QStringLiteral("imgSuccess"));
    imgSuccess->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));
    // The quality row stays hidden until a first test succeeds.
    lblQuality->hide();
    pbQuality->hide();
    imgSuccess->hide();

    auto* quality = new QHBoxLayout;
    quality->addWidget(lblQuality);
    quality->addWidget(pbQuality, 1);
    quality->addWidget(imgSuccess);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(help);
    layout->addWidget(endpoints);
    layout->addWidget(btnTest, 0, Qt::AlignHCenter);
    layout->addWidget(memo, 1);
    layout->addLayout(quality);
    resize(520, 520);
}

TfrmSiteTester::~TfrmSiteTester() = default;

// One mouse click can bring this twice, by focus and by click; the repeat changes nothing. The
// label and bar stay visible after a success, only set back to 0.
void TfrmSiteTester::endpointEntered()
{
    btnTest->setEnabled(true);
    imgSuccess->hide();
    memo->clear();
    pbQuality->setValue(0);
}

bool TfrmSiteTester::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on in every case, so the radio button still handles its own focus.
    if (event->type() == QEvent::FocusIn && !m_testing && qobject_cast<QRadioButton*>(watched))
        endpointEntered();
    return QDialog::eventFilter(watched, event);
}

void TfrmSiteTester::btnTestClick()
{
    memo->appendPlainText(s_.UseIndyClient ? QStringLiteral("اتصال بوسيله روش کنترلي")
                                           : QStringLiteral("اتصال بوسيله سوکت"));
    // Started before the connection is made, so the quality covers making it and both calls, not
    // just the last reply.
    QElapsedTimer started;
    started.start();
    // Disabling the button that has the focus moves the focus at once. If it landed on a choice,
    // endpointEntered would enable the button again and wipe the line just written, so the flag
    // covers exactly this call.
    m_testing = true;
    btnTest->setEnabled(false);
    m_testing = false;
    const quint8 kind = rbSetad->isChecked()   ? kSetadEndpoint
                        : rbState->isChecked() ? kStateEndpoint
                                               : kDataCenterEndpoint;
    const std::unique_ptr<TWebConnectionEx> site = factory_(kind);
    memo->appendPlainText(QStringLiteral("اتصال به ") + site->siteUrl() + QStringLiteral("..."));

    platform::ResultSet rows;
    // The first cell is read only after the call, the open state and the row count have all
    // passed. On failure the button stays disabled until a choice is entered again.
    if (site->SelectAtSite(centralBaseQuery(), rows) < 0 || !rows.isOpen() || rows.isEmpty()) {
        showSiteError(*site);
        return;
    }
    memo->appendPlainText(QStringLiteral("پايگاه مرکزي : ") + rows.value(0, 0).toString());
    if (!site->ConnectionFileName().isEmpty())
        memo->appendPlainText(QStringLiteral("مسير اتصال : ") + site->ConnectionFileName());

    const qint64 r = site->SelectAtSite(activeUsersQuery(), rows);
    if (r < 0) {
        showSiteError(*site);
        return;
    }
    bool isInteger = false;
    const QVariant users = rows.value(0, 0);
    const qlonglong count = users.toLongLong(&isInteger);
    // Accepts a single row whose value is an integer by type or reads back as the same text: "12"
    // passes, while 12.7 fails because its whole number prints differently. The conversion above
    // must come first, as it sets isInteger.
    isInteger = isInteger && rows.rowCount() == 1 && !users.isNull() &&
                (users.typeId() == QMetaType::LongLong || users.typeId() == QMetaType::Int ||
                 QString::number(count) == users.toString().trimmed());
    // r is the call's own result, not the number of users: a count of 0 is still a success when r
    // is positive. An answer that fails here is noted in the memo, without a message box.
    if (r > 0 && isInteger) {
        const int quality = connectionQuality(started.elapsed());
        lblQuality->show();
        pbQuality->show();
        pbQuality->setValue(quality);
        memo->appendPlainText(QStringLiteral("موفقيت آميز : تعداد کاربران فعال : ") +
                              QString::number(count));
        imgSuccess->show();
    } else {
        memo->appendPlainText(QStringLiteral("خطا  ") + site->GetConnectionLastError());
    }
}

} // namespace exchange
