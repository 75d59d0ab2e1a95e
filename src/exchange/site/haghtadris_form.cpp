/*
 * Window with three tabs that fetches one person's records and refreshes two permit lists from the
 * data centre. On the first tab lookUpClick() finds the source regions and goes straight to
 * fetchFrom() when there is just one; otherwise the user picks from a list and regionClick() goes
 * on. The other two tabs ask first and then share runRefresh(). The copies run on the window's own
 * thread with the tabs disabled, report through callbacks to the progress bar, and write to m_log,
 * which showLog() puts on the screen. Database errors are caught here and shown once the tabs are
 * enabled again.
 */
#include "exchange/site/haghtadris_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/site/haghtadris.h"
#include "exchange/site/web_connection.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace exchange
{

namespace
{

const QString kFetchCaption = QStringLiteral("دريافت و ذخيره در پايگاه داده از پايگاه مرکزي");
const QString kFailed = QStringLiteral("انتقال اطلاعات انجام نشد لطفا بعدا مجددا اقدام نماييد");
const QString kDone = QStringLiteral("عمليات با موفقيت به پايان رسيد");
const QString kOtherRegion =
    QStringLiteral("اين پرسنل در اين پايگاه داده از منطقه ديگري است و اطلاعات او دريافت نمي شود");

// Asked before a copy that replaces local rows; true goes on.
bool askReplace(const QString& text)
{
    // Any result other than Yes counts as a refusal, so the copy needs an explicit answer.
    return PersianRemovalDlg(text, MsgDlgType::Confirmation,
                             MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// The window's commands are off while a copy runs.
struct CommandsOff {
    explicit CommandsOff(QWidget* w) : w(w) { w->setEnabled(false); }
    // The destructor also runs when a DbError leaves the block, so a failed copy cannot leave the
    // tabs disabled. It enables the widget without restoring an earlier state, so two guards
    // nested on one widget would enable it too early.
    ~CommandsOff() { w->setEnabled(true); }
    QWidget* w;
};

} // namespace

TfrmReciveHaghTadris::TfrmReciveHaghTadris(db::Connection& a, const foundation::Session& s,
                                           QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("frmReciveHaghTadris"));
    // Qt deletes the window when it is closed, so it must be created with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("دريافت اطلاعات پرسنل حق التدريس موظف از مناطق ديگر"));
    resize(820, 560);
    tabs = new QTabWidget(this);

    auto* person = new QWidget(tabs);
    edtCode = new QLineEdit(person);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setLayoutDirection(Qt::LeftToRight);
    // Only digits and commas can be typed, at most 20 characters, so no minus sign gets in. An
    // empty box is accepted too, and personCode() then gives 0.
    edtCode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9,]{0,20}")), edtCode));
    btnLookUp = new QPushButton(kFetchCaption, person);
    grpRegions = new QGroupBox(
        QStringLiteral("داده پرسنل از چند منطقه به سايت ارسال شده است . منطقه مبدا را انتخاب کنيد"),
        person);
    lstRegions = new QListWidget(grpRegions);
    btnRegion = new QPushButton(kFetchCaption, grpRegions);
    auto* g = new QVBoxLayout(grpRegions);
    g->addWidget(lstRegions, 1);
    g->addWidget(btnRegion, 0, Qt::AlignLeft);
    // Stays hidden until a look-up finds no region or several.
    grpRegions->hide();
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(QStringLiteral("کد پرسنل"), person));
    codeRow->addWidget(edtCode);
    codeRow->addWidget(btnLookUp);
    codeRow->addStretch();
    auto* p = new QVBoxLayout(person);
    p->addWidget(note(QStringLiteral("1-مي توانيد از پرسنل موظف مناطق ديگر  و يا پرسنل حق "
                                     "التدريس آزاد در سطح استان خود\n به عنوان نيروي حق التدريس "
                                     "استفاده کنيد ،براي اينکار بايد اطلاعات فرد را به شرط آنکه در "
                                     "پايگاه موجود باشد  \nدريافت کنيد."),
                      person));
    p->addLayout(codeRow);
    p->addWidget(grpRegions, 1);
    p->addStretch();
    tabs->addTab(person, QStringLiteral("دريافت اطلاعات نيروهاي موظف مناطق ديگر براي حق التدريس"));

    auto* haghtad = new QWidget(tabs);
    btnHaghtad = new QPushButton(kFetchCaption, haghtad);
    auto* h = new QVBoxLayout(haghtad);
    h->addWidget(note(QStringLiteral("2-آخرين وضعيت پرسنل حق التدريس آزاد (haghtad) را از سايت "
                                     "دريافت کنيد"),
                      haghtad));
    h->addWidget(btnHaghtad, 0, Qt::AlignRight);
    h->addStretch();
    tabs->addTab(haghtad, QStringLiteral("دريافت مجوز Haghtad"));

    auto* contracts = new QWidget(tabs);
    btnContracts = new QPushButton(QStringLiteral("دريافت مجوز نيروهاي قراردادي"), contracts);
    auto* c = new QVBoxLayout(contracts);
    c->addWidget(note(QStringLiteral("3-مجوزهاي عقد قرارداد نيروهاي قراردادي منطقه را که ستاد صادر "
                                     "کرده است از سايت دريافت کنيد"),
                      contracts));
    c->addWidget(btnContracts, 0, Qt::AlignRight);
    c->addStretch();
    tabs->addTab(contracts, QStringLiteral("دريافت مجوز عقد قرارداد نيروهاي قراردادي از ستاد"));

    memLog = new QPlainTextEdit(this);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    QTextOption rightToLeft(Qt::AlignRight);
    rightToLeft.setTextDirection(Qt::RightToLeft);
    memLog->document()->setDefaultTextOption(rightToLeft);
    progress = new QProgressBar(this);
    progress->setTextVisible(false);
    auto* v = new QVBoxLayout(this);
    v->addWidget(tabs, 3);
    v->addWidget(memLog, 2);
    v->addWidget(progress);

    connect(btnLookUp, &QPushButton::clicked, this, &TfrmReciveHaghTadris::lookUpClick);
    connect(btnRegion, &QPushButton::clicked, this, &TfrmReciveHaghTadris::regionClick);
    connect(btnHaghtad, &QPushButton::clicked, this, &TfrmReciveHaghTadris::haghtadClick);
    connect(btnContracts, &QPushButton::clicked, this, &TfrmReciveHaghTadris::contractsClick);
    // Fires on Enter or when the box loses the focus, so the text is not rewritten under the
    // user's typing.
    connect(edtCode, &QLineEdit::editingFinished, this, &TfrmReciveHaghTadris::formatCode);
}

// Commas are dropped before the conversion, so "12,345" gives 12345. toLongLong() returns 0 for
// text it cannot convert, so a number too large for 64 bits reads as 0, just like an empty box,
// and lookUpClick() asks for the code again.
qint64 TfrmReciveHaghTadris::personCode() const
{
    QString digits = edtCode->text();
    digits.remove(QLatin1Char(','));
    return digits.toLongLong();
}

void TfrmReciveHaghTadris::formatCode()
{
    const qint64 code = personCode();
    // Writes back the number that was read, so "0012" becomes 12. Zero is not written, which keeps
    // an empty box empty.
    if (code > 0) edtCode->setText(QLocale::c().toString(code));
}

void TfrmReciveHaghTadris::showLog()
{
    memLog->setPlainText(m_log.join(QLatin1Char('\n')));
    // The copy blocks this thread, so events are handled here to let the log and the bar repaint.
    // User input is held back, not discarded: a click cannot start a second command in the middle
    // of a copy, but it may be delivered afterwards.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmReciveHaghTadris::lookUpClick()
{
    // Hides the regions of the previous look-up, so they are not offered for a new code.
    grpRegions->hide();
    const qint64 code = personCode();
    if (code <= 0) {
        ShowPersianMessage(QStringLiteral("شماره پرسنلي را وارد کنيد"));
        return;
    }
    // A local check, made before the site is asked, so a refused person costs no connection.
    if (personOfAnotherRegion(m_a, m_s, code)) {
        ShowPersianMessage(kOtherRegion);
        return;
    }
    TWebConnectionEx site(4, m_s);
    QList<int> regions;
    QString error;
    if (!personSourceRegions(site, code, &regions, &error)) {
        ShowPersianMessage(error);
        return;
    }
    lstRegions->clear();
    for (const int r : regions) {
        auto* i = new QListWidgetItem(QString::number(r), lstRegions);
        // The number is kept as data so that regionClick() need not parse the shown text.
        i->setData(Qt::UserRole, r);
    }
    // A single region needs no choice. With several the user picks one; with none the group
    // appears with an empty list, and regionClick() has nothing to accept.
    if (regions.size() == 1) {
        lstRegions->setCurrentRow(0);
        fetchFrom(regions.first());
    } else {
        grpRegions->show();
    }
}

void TfrmReciveHaghTadris::regionClick()
{
    QListWidgetItem* chosen = lstRegions->currentItem();
    // In a Qt list the current item need not be selected, so both are tested before a region is
    // taken.
    if (!chosen || !chosen->isSelected()) {
        ShowPersianMessage(QStringLiteral("منطقه مبدا را انتخاب کنيد"));
        return;
    }
    fetchFrom(chosen->data(Qt::UserRole).toInt());
}

void TfrmReciveHaghTadris::fetchFrom(int region)
{
    // The code box is read afresh here and may have been edited since the look-up, so the check is
    // made for the code that will be fetched.
    if (personOfAnotherRegion(m_a, m_s, personCode())) {
        ShowPersianMessage(kOtherRegion);
        return;
    }
    if (!askReplace(QStringLiteral("مشخصات، مدارک، احکام و سوابق پرسنل %1 که در اين پايگاه داده "
                                   "است با اطلاعات دريافتي از منطقه %2 جايگزين مي شود . آيا ادامه "
                                   "مي دهيد ؟")
                        .arg(personCode())
                        .arg(region)))
        return;
    TWebConnectionEx site(4, m_s);
    QString error;
    // Must match the number of requests from personCopyRequests(), as fetchPerson() reports 1 to
    // 5.
    progress->setMaximum(5);
    progress->setValue(0);
    PersonFetch outcome = PersonFetch::ReadFailed;
    QString failure;
    try {
        // The guard ends with the try block, so the tabs are enabled again before any message
        // below is shown.
        const CommandsOff off(tabs);
        outcome = fetchPerson(
            m_a, m_s, site, personCode(), region, &m_log,
            [this](int copied) {
                progress->setValue(copied);
                showLog();
            },
            &error);
    } catch (const db::DbError& e) {
        failure = e.text();
    }
    if (!failure.isEmpty()) {
        FormatDbError(m_a, failure);
        return;
    }
    showLog();
    // Fills the bar for the outcomes that return before the first copy as well.
    progress->setValue(progress->maximum());
    // The first three outcomes copied nothing and return with the region group as it was. The last
    // two did run the copies, so they break out to hide it.
    switch (outcome) {
    case PersonFetch::ReadFailed:
        ShowPersianMessage(error);
        return;
    case PersonFetch::NotAtSite:
        ShowPersianMessage(QStringLiteral("اطلاعات اين پرسنل به سايت منتقل نشده است"));
        return;
    case PersonFetch::OtherRegion:
        ShowPersianMessage(kOtherRegion);
        return;
    case PersonFetch::CopyFailed:
        ShowPersianMessage(kFailed);
        break;
    case PersonFetch::Done:
        ShowPersianMessage(kDone);
        break;
    }
    grpRegions->hide();
}

void TfrmReciveHaghTadris::haghtadClick()
{
    // This general question comes before the site is contacted. A second one may follow during the
    // refresh, about the rows the reply does not bring back.
    if (!askReplace(QStringLiteral("فهرست نيروهاي حق التدريس آزاد که در اين پايگاه داده است با "
                                   "فهرست دريافتي از سايت جايگزين مي شود . آيا ادامه مي دهيد ؟")))
        return;
    runRefresh(refreshHaghtad,
               QStringLiteral("نيروي حق التدريس آزادي از سايت دريافت نشد . فهرست نيروهاي حق "
                              "التدريس آزاد اين پايگاه داده تغيير نکرد"));
}

void TfrmReciveHaghTadris::contractsClick()
{
    if (!askReplace(QStringLiteral("مجوزهاي قرارداد منطقه که در اين پايگاه داده است با مجوزهاي "
                                   "دريافتي از سايت جايگزين مي شود . آيا ادامه مي دهيد ؟")))
        return;
    runRefresh(refreshContractPermits,
               QStringLiteral("مجوز قراردادي براي اين منطقه از سايت دريافت نشد . مجوزهاي قرارداد "
                              "اين پايگاه داده تغيير نکرد"));
}

void TfrmReciveHaghTadris::runRefresh(Refresh refresh, const QString& unchanged)
{
    // The list refreshes do not clear the log themselves, unlike fetchPerson(), so lines of an
    // earlier run would remain without this.
    m_log.clear();
    // Starts as Failed, so only a refresh that returns can report anything better.
    ListRefresh outcome = ListRefresh::Failed;
    QString failure;
    try {
        const CommandsOff off(tabs);
        // The copy asks, before its transaction, about rows the site does not bring back.
        outcome = refresh(
            m_a, m_s, &m_log,
            [this](qint64 position, qint64 maximum) {
                // A QProgressBar whose range is 0 to 0 shows a busy animation, so a maximum of 0
                // is raised to 1, while 5000 stays 5000.
                progress->setMaximum(int(qMax<qint64>(1, maximum)));
                progress->setValue(int(position));
            },
            askReplace);
    } catch (const db::DbError& e) {
        failure = e.text();
    }
    if (!failure.isEmpty()) {
        FormatDbError(m_a, failure);
        return;
    }
    // The log is shown once, at the end; during the run only the bar moves.
    showLog();
    switch (outcome) {
    case ListRefresh::Failed:
        ShowPersianMessage(kFailed);
        return;
    case ListRefresh::Unchanged:
        ShowPersianMessage(unchanged);
        return;
    case ListRefresh::Done:
        ShowPersianMessage(kDone);
        return;
    }
}

} // namespace exchange
