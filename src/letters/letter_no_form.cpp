/*
 * Builds a modal right-to-left dialog over one region's secretariat number counter and stores what
 * the user enters. The constructor creates the boxes, loads the counter into m_row and lets
 * showRow copy it into them. On OK, row() lays the boxes' contents over a copy of m_row and hands
 * that to saveLetterMng; the dialog closes when the save succeeds and stays open after a failure.
 * m_row carries what the boxes don't show, the id and the serial as read, from load to save.
 */
#include "letters/letter_no_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "widgets/persian_dialogs.h"
#include "widgets/text_length_limit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace letters
{

namespace
{

// Blank text becomes a null value rather than 0, so an empty box stays different from a typed
// zero.
QVariant numberText(const QLineEdit* e)
{
    const QString t = e->text().trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t.toLongLong());
}

// The reverse of numberText: null gives an empty box, while 0 gives "0".
QString textOf(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

} // namespace

TFrmLetterNoMng::TFrmLetterNoMng(db::Connection& a, const foundation::Session& session,
                                 QWidget* parent)
    : QDialog(parent), m_a(a), m_session(session)
{
    setWindowTitle(QStringLiteral("مديريت شماره دبيرخانه"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    chkAllSystems = new QCheckBox(QStringLiteral("اين شماره براي تمام سيستمها يکسان است"), this);
    chkAutomatic =
        new QCheckBox(QStringLiteral("تخصيص شماره بعدي به صورت اتوماتيک فعال باشد"), this);
    const auto edit = [this](bool numeric) {
        auto* e = new QLineEdit(this);
        if (numeric) {
            // At most 15 digits after an optional minus fit a 64-bit integer, so toLongLong() in
            // numberText cannot overflow. Empty text matches as well, which lets a number be left
            // out.
            e->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("-?[0-9]{0,15}")), e));
            e->setLayoutDirection(Qt::LeftToRight);
        }
        return e;
    };
    edtPishnevis = edit(false);
    edtSerial = edit(true);
    edtStep = edit(true);
    edtLimit = edit(true);
    edtPasnevis = edit(false);
    edtPishnevis->setObjectName(QStringLiteral("edtPishnevis"));
    edtPasnevis->setObjectName(QStringLiteral("edtPasnevis"));
    limitTextToColumn(edtPishnevis, m_a, QStringLiteral("al_letter_mng"),
                      QStringLiteral("pishnevis"));
    limitTextToColumn(edtPasnevis, m_a, QStringLiteral("al_letter_mng"),
                      QStringLiteral("pasnevis"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("پيشوند ثابت"), edtPishnevis);
    form->addRow(QStringLiteral("سريال عددي"), edtSerial);
    form->addRow(QStringLiteral("پله"), edtStep);
    form->addRow(QStringLiteral("تا"), edtLimit);
    form->addRow(QStringLiteral("پسوند ثابت"), edtPasnevis);
    auto* emptyHint = new QLabel(QStringLiteral("در صورت عدم وجود خالي بگذاريد"), this);
    auto* sharedHint = new QLabel(
        QStringLiteral("در صورت عدم انتخاب اين گزينه هر سيستم مديريت شماره جداگانه خواهد داشت"),
        this);
    for (QLabel* l : {emptyHint, sharedHint})
        l->setStyleSheet(QStringLiteral("color: #1f4e9a;"));

    btnOk = new QPushButton(QStringLiteral("تاييد"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    connect(btnOk, &QPushButton::clicked, this, &TFrmLetterNoMng::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkAllSystems);
    layout->addWidget(sharedHint);
    layout->addWidget(chkAutomatic);
    layout->addLayout(form);
    layout->addWidget(emptyHint);
    layout->addLayout(buttons);

    // A failed read still opens the dialog: m_row keeps its defaults, with no id, both flags set
    // and no numbers, and showRow puts those into the boxes.
    try {
        m_row = loadLetterMng(m_a, m_session.RegionId);
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(db::FormatDbErrorText(m_a, e.text()), e.text());
    }
    showRow(m_row);
}

void TFrmLetterNoMng::showRow(const LetterMngRow& row)
{
    chkAllSystems->setChecked(row.allSystems);
    chkAutomatic->setChecked(row.automatic);
    edtPishnevis->setText(row.pishnevis);
    edtSerial->setText(textOf(row.serial));
    edtStep->setText(textOf(row.step));
    edtLimit->setText(textOf(row.limit));
    edtPasnevis->setText(row.pasnevis);
}

LetterMngRow TFrmLetterNoMng::row() const
{
    // Starting from m_row keeps id and loadedSerial, which have no box of their own; saveLetterMng
    // needs them to find the stored counter and to tell whether the serial was changed.
    LetterMngRow r = m_row;
    r.allSystems = chkAllSystems->isChecked();
    r.automatic = chkAutomatic->isChecked();
    r.pishnevis = edtPishnevis->text();
    r.serial = numberText(edtSerial);
    r.step = numberText(edtStep);
    r.limit = numberText(edtLimit);
    r.pasnevis = edtPasnevis->text();
    return r;
}

void TFrmLetterNoMng::okClick()
{
    try {
        // If the save throws, the assignment does not happen and m_row stays as it was for the
        // next try.
        m_row = saveLetterMng(m_a, m_session.RegionId, row());
    } catch (const CounterMoved& moved) {
        // Taking over the current serial as the one read lets the next OK compare against it. With
        // 100 read, 200 typed and the counter now at 105, the box shows 105; typing 200 again then
        // stores it if the counter still holds 105. The other boxes keep the user's input.
        m_row.loadedSerial = moved.current;
        m_row.serial = moved.current;
        edtSerial->setText(textOf(moved.current));
        ShowPersianMessage(QStringLiteral(
            "از زمان باز شدن اين فرم شماره هاي جديدي گرفته شده و سريال عددي تغيير كرده است . "
            "سريال فعلي نمايش داده شد ، در صورت نياز آن را اصلاح و دوباره تاييد نماييد"));
        return;
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(db::FormatDbErrorText(m_a, e.text()), e.text());
        return;
    }
    accept();
}

} // namespace letters
