/*
 * Shows the region, state, school year, statistics period and program version, and saves the year
 * and period for the whole database. The constructor builds the rows and fills them from
 * loadAllParameters; the loaded m_p stays in the form because okClick hands its stateId back to
 * saveAllParameters. A picked year goes to markYearChosen at once, without waiting for OK, and a
 * picked year or period sets Changed. okClick sends the choices, Changed and the typed guard keys
 * to saveAllParameters, then acts on the flags of the result. The connection and session are held
 * by reference, so both must outlive the dialog.
 */
#include "shell/all_parameters_form.h"

#include "core/abort.h"
#include "core/session.h"
#include "db/db_error.h"
#include "shell/guard_keys_form.h"
#include "shell/session_rank.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell
{

TfrmAllParameters::TfrmAllParameters(db::Connection& a, const foundation::Session& s, Hooks hooks,
                                     QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s), m_hooks(std::move(hooks))
{
    setWindowTitle(QStringLiteral("پارامترهاي سيستمي"));
    setLayoutDirection(Qt::RightToLeft);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtRegion = new QLineEdit(this);
    edtRegion->setReadOnly(true);
    edtState = new QLineEdit(this);
    edtState->setReadOnly(true);
    YearList = new QComboBox(this);
    StatisticsList = new QComboBox(this);
    lblVersion = new QLabel(this);
    YearList->setMinimumWidth(220);
    form->addRow(QStringLiteral("منطقه :"), edtRegion);
    form->addRow(QStringLiteral("استان :"), edtState);
    form->addRow(QStringLiteral("سال تحصيلي جاري :"), YearList);
    form->addRow(QStringLiteral("دوره آماري جاري :"), StatisticsList);
    form->addRow(QStringLiteral("نسخه :"), lblVersion);
    v->addLayout(form);
    grpKeys = new QGroupBox(QStringLiteral("کليدهاي امنيتي"), this);
    auto* keys = new QFormLayout(grpKeys);
    // The four edits are made for every user, since IsAdmin decides just the visibility of their
    // group. The pointers are kept so that okClick can read and clear them.
    const GuardKeyEdits k = addGuardKeyRows(keys, grpKeys);
    edtAdminKey = k.adminKey;
    edtAdminKeyAgain = k.adminKeyAgain;
    edtMaintenanceCode = k.maintenanceCode;
    edtMaintenanceCodeAgain = k.maintenanceCodeAgain;
    // Only the administrator decides who is administrator or maintainer.
    grpKeys->setVisible(s.IsAdmin);
    v->addWidget(grpKeys);
    auto* row = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("تاييد"), this);
    btnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    row->addStretch();
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    v->addLayout(row);

    m_p = loadAllParameters(a);
    edtRegion->setText(s.RegionName);
    edtState->setText(m_p.stateName);
    lblVersion->setText(m_p.version);
    for (const ParameterChoice& c : m_p.years)
        YearList->addItem(c.name, c.id);
    for (const ParameterChoice& c : m_p.periods)
        StatisticsList->addItem(c.name, c.id);
    // loadAllParameters gives -1 for an empty list, which leaves the combo box without a
    // selection; okClick then sends 0 as the id.
    YearList->setCurrentIndex(m_p.yearIndex);
    StatisticsList->setCurrentIndex(m_p.periodIndex);
    // The year and period of the whole database: read-only for a region's user.
    YearList->setEnabled(isProvinceWide(s));
    StatisticsList->setEnabled(isProvinceWide(s));
    m_loading = false;

    // Connected after the lists are filled and positioned, so loading them does not set Changed.
    // An index below zero means that nothing is selected.
    connect(YearList, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_loading || i < 0) return;
        try {
            markYearChosen(m_a, m_s, YearList->itemData(i).toInt());
        } catch (const Abort& e) {
            // A refused year must not count as a change, so the return skips the flag and the
            // indicator below.
            ShowPersianMessage(e.message());
            return;
        } catch (const db::DbError& e) {
            FormatDbError(m_a, e.text());
        }
        Changed = true;
        if (m_hooks.refreshOrgChangeIndicator) m_hooks.refreshOrgChangeIndicator();
    });
    connect(StatisticsList, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) Changed = true;
    });
    connect(btnOk, &QPushButton::clicked, this, &TfrmAllParameters::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAllParameters::okClick()
{
    const int year = YearList->currentIndex() >= 0 ? YearList->currentData().toInt() : 0;
    const int period =
        StatisticsList->currentIndex() >= 0 ? StatisticsList->currentData().toInt() : 0;
    // Stays empty for anyone but the administrator, which makes saveAllParameters leave both keys
    // as they are.
    NewGuardKeys keys;
    if (m_s.IsAdmin)
        keys = {edtAdminKey->text(), edtAdminKeyAgain->text(), edtMaintenanceCode->text(),
                edtMaintenanceCodeAgain->text()};
    SaveAllParametersResult r;
    try {
        r = saveAllParameters(m_a, m_s, m_p.stateId, year, period, Changed, m_hooks.trayNotice,
                              keys);
    } catch (const Abort& e) {
        // After a refusal the dialog stays open with the typed values still in it, so that the
        // user can correct them and press OK again.
        ShowPersianMessage(e.message());
        return;
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return;
    }
    // Reached after a successful save: the typed keys are wiped before a message box opens or the
    // dialog closes.
    for (QLineEdit* e :
         {edtAdminKey, edtAdminKeyAgain, edtMaintenanceCode, edtMaintenanceCodeAgain})
        e->clear();
    if (r.confirmationsReset)
        ShowPersianMessage(QStringLiteral(
            "با تغيير سال و دوره جاري تمام ابلاغهاي سال جاري از حالت تاييد در آمدند تا "
            "دوباره تاييد گردند"));
    if (r.endProgram) {
        ShowPersianMessage(QStringLiteral(
            "براي ثبت تغييرات سيستم بسته خواهد شد . لطفا سيستم را دوباره اجرا نماييد"));
        // The dialog is closed before the hook ends the program. The hook may be unset, and then
        // closing is all that happens.
        accept();
        if (m_hooks.endProgram) m_hooks.endProgram();
        return;
    }
    accept();
}

} // namespace shell
