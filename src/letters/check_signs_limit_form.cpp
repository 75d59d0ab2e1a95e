/*
 * Collects the range for a batch check and opens the check window with it. Each lookup is a code
 * box paired with a combo box that follow each other, and the code box is the one that is read.
 * Showing the dialog reloads the lists from the database. Confirming turns the boxes into a
 * condition, stops on a refused date, updates the confirmation state, opens the window and only
 * then closes the dialog. A database error leaves it open with the entries intact.
 */
#include "letters/check_signs_limit_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "letters/check_signs_form.h"
#include "letters/check_signs_open.h"
#include "letters/check_signs_run.h"
#include "widgets/persian_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace letters
{

TFrmCheckSignsLimit::TFrmCheckSignsLimit(QWidget* parent, db::Connection& a,
                                         const foundation::Session& session, CheckSignsHooks hooks)
    : QDialog(parent), m_a(a), m_session(session), m_hooks(std::move(hooks))
{
    setWindowTitle(QStringLiteral("محدوده كنترل ابلاغهاي موجود"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto* grid = new QGridLayout;
    // The order must match the Lookup enum (Org, Person, Section, Post), because the same index
    // picks the title, code box and combo.
    const char* const titles[LookupCount] = {"واحد سازماني:", "پرسنل:", "دوره تحصيلي:", "پست:"};
    for (int l = 0; l < LookupCount; ++l) {
        m_codes[l] = new QLineEdit(this);
        m_codes[l]->setValidator(new QIntValidator(0, 2147483647, m_codes[l]));
        m_codes[l]->setMaximumWidth(90);
        m_combos[l] = new QComboBox(this);
        m_combos[l]->setMinimumWidth(260);
        grid->addWidget(new QLabel(QString::fromUtf8(titles[l]), this), l, 0);
        grid->addWidget(m_codes[l], l, 1);
        grid->addWidget(m_combos[l], l, 2);
        QLineEdit* code = m_codes[l];
        QComboBox* combo = m_combos[l];
        // activated comes only from a choice by the user, so refilling or clearing a combo in code
        // does not overwrite the code box.
        connect(combo, &QComboBox::activated, this, [code, combo](int index) {
            code->setText(index >= 0 ? combo->itemData(index).toString() : QString());
        });
        // textEdited is likewise sent for typing only, so the setText above does not come back
        // here. A code not in the list deselects the combo but stays in the box, and limit() still
        // uses it.
        connect(code, &QLineEdit::textEdited, this, [combo](const QString& text) {
            combo->setCurrentIndex(text.isEmpty() ? -1 : combo->findData(text.toLongLong()));
        });
    }
    const auto masked = [this] {
        auto* e = new QLineEdit(this);
        // With this mask an untouched box returns "//" and not an empty text, which is why the
        // condition builder looks for digits.
        e->setInputMask(QStringLiteral("9999/00/00;_"));
        e->setLayoutDirection(Qt::LeftToRight);
        e->setMaximumWidth(110);
        return e;
    };
    m_fromDate = masked();
    m_toDate = masked();
    m_fromNumber = new QLineEdit(this);
    m_toNumber = new QLineEdit(this);
    // Rows 0 to 3 hold the lookups. Each label below the first raises row, and its box then uses
    // the same value, ending at row 7.
    int row = LookupCount;
    grid->addWidget(new QLabel(QStringLiteral("از تاريخ:"), this), row, 0);
    grid->addWidget(m_fromDate, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("تا تاريخ:"), this), ++row, 0);
    grid->addWidget(m_toDate, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("از شماره:"), this), ++row, 0);
    grid->addWidget(m_fromNumber, row, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("تا شماره:"), this), ++row, 0);
    grid->addWidget(m_toNumber, row, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("تاييد"), this);
    ok->setDefault(true);
    auto* clear = new QPushButton(QStringLiteral("خالي کردن شرط ها(F10)"), this);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    connect(ok, &QPushButton::clicked, this, &TFrmCheckSignsLimit::okClick);
    connect(clear, &QPushButton::clicked, this, &TFrmCheckSignsLimit::clearConditions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, &TFrmCheckSignsLimit::clearConditions);
    buttons->addWidget(ok);
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// The query must return the code in column 0 and the shown text in column 1.
void TFrmCheckSignsLimit::fillCombo(Lookup l, const QString& sql, const QVariantList& params)
{
    QComboBox* combo = m_combos[l];
    // Taken before clear(), which drops the selection. If the value is not among the new rows,
    // findData gives -1 and nothing is selected.
    const QVariant keep = combo->currentData();
    combo->clear();
    const db::Rows rows = m_a.query(sql, params);
    for (int i = 0; i < rows.size(); ++i)
        combo->addItem(rows.value(i, 1).toString(), rows.value(i, 0).toLongLong());
    combo->setCurrentIndex(keep.isValid() ? combo->findData(keep) : -1);
}

void TFrmCheckSignsLimit::loadLookups()
{
    try {
        // The WHERE text and the parameter list depend on the same test, so the placeholder and
        // its value appear together or not at all. Posts and sections are read without a region.
        const QString region =
            m_session.RegionId > 0 ? QStringLiteral(" WHERE region_id = ?") : QString();
        const QVariantList params =
            m_session.RegionId > 0 ? QVariantList{m_session.RegionId} : QVariantList{};
        fillCombo(Org,
                  QStringLiteral("SELECT id, name FROM b_orgs_search_view") + region +
                      QStringLiteral(" ORDER BY name"),
                  params);
        // ORDER BY 2 sorts by the joined name, the second column. COALESCE keeps a person with one
        // missing name part from getting a null text.
        fillCombo(Person,
                  QStringLiteral("SELECT code, COALESCE(lastname, '') || ' ' || "
                                 "COALESCE(name, '') AS name FROM b_personnels") +
                      region + QStringLiteral(" ORDER BY 2"),
                  params);
        fillCombo(Post, QStringLiteral("SELECT id, name FROM al_organ_posts ORDER BY id"), {});
        fillCombo(Section, QStringLiteral("SELECT id, name FROM al_sections ORDER BY id"), {});
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(db::FormatDbErrorText(m_a, e.text()), e.text());
    }
}

// The lists are read each time the dialog is shown, keeping the choices.
void TFrmCheckSignsLimit::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    loadLookups();
}

CheckSignsLimit TFrmCheckSignsLimit::limit() const
{
    CheckSignsLimit l;
    l.fromDate = m_fromDate->text();
    l.toDate = m_toDate->text();
    l.fromNumber = m_fromNumber->text();
    l.toNumber = m_toNumber->text();
    // An empty box becomes a null QVariant, which sets no condition. A typed 0 is a value and does
    // set one.
    const auto code = [this](Lookup k) {
        const QString t = m_codes[k]->text().trimmed();
        return t.isEmpty() ? QVariant() : QVariant(t.toLongLong());
    };
    l.orgId = code(Org);
    l.personnelId = code(Person);
    l.sectionId = code(Section);
    l.postId = code(Post);
    return l;
}

void TFrmCheckSignsLimit::clearConditions()
{
    for (QLineEdit* e : {m_fromDate, m_toDate, m_fromNumber, m_toNumber})
        e->clear();
    // Both halves of a pair are reset, since changes made in code do not pass from one to the
    // other.
    for (int l = 0; l < LookupCount; ++l) {
        m_codes[l]->clear();
        m_combos[l]->setCurrentIndex(-1);
    }
}

void TFrmCheckSignsLimit::okClick()
{
    const CheckSignsCondition c = buildCheckSignsCondition(limit(), m_session.YearId);
    // A refused date stops here, before the database is touched, and the dialog stays open for
    // correction.
    if (!c.refusal.isEmpty()) {
        ShowPersianMessage(c.refusal);
        return;
    }
    try {
        // Must come before the window is opened, because the check window reads its rows while it
        // is being constructed.
        updateIsConfirmed(m_a, m_session.RegionId);
        // The dialog's parent is passed on rather than the dialog itself, which closes right
        // afterwards.
        m_window =
            openCheckSigns(parentWidget(), m_a, m_session, c.filter, c.logRun, false, m_hooks);
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(db::FormatDbErrorText(m_a, e.text()), e.text());
        return;
    }
    accept();
}

} // namespace letters
