// The windows of the unit exchange, driven as a user does against the real site server: the
// register's four site buttons, the reception of new units and the new-unit request.
#include "exchange/site/unit_exchange_forms.h"
#include "orgs/org_form_fixture.h"
#include "support/site_server.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace
{

// Works the unit exchange windows by clicks and reads the outcome from three places: the widgets,
// the local tables and the site's tables. The register test sends and fetches one unit with its
// buttons, the next two receive listed units and send a request, and the last joins both ends with
// the site's confirmation in the middle. The replies object collects and answers the modal
// messages, so it has to exist before a window that may show one is used. Message counts
// accumulate within a test, which is why a repeated message is expected with a count of 2.
void shot(QWidget& w, const char* name)
{
    if (qEnvironmentVariableIsEmpty("REZ_SCREENSHOTS")) return;
    w.grab().save(
        QDir(qEnvironmentVariable("REZ_SCREENSHOTS")).filePath(QString::fromLatin1(name)));
}

class UnitExchangeFormsTest : public rztest::WithSiteServer<rztest::OrgFormTest>
{
protected:
    // The province and statistic period are set after the base has built the session, and before
    // any form that reads them is opened.
    void SetUp() override
    {
        WithSiteServer<rztest::OrgFormTest>::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        session.StateId = 1;
        session.StatisticId = 1;
    }
    // The states come in the buttons' own order: send the unit, fetch the unit, send the annexes,
    // fetch the annexes.
    QList<bool> buttonsEnabled()
    {
        QList<bool> out;
        for (QPushButton* b : form->siteButtons)
            out << b->isEnabled();
        return out;
    }
};

TEST_P(UnitExchangeFormsTest, RegisterButtonsFollowTheUnitAndSendItsAnnexes)
{
    // Marks the fifth unit as split, so the case below can show that all four buttons are off for
    // such a unit.
    a().exec(QStringLiteral("UPDATE b_orgs SET tajzie = 1 WHERE id = ?"), {u[4]});
    open();
    form->rbAll->click(); // split units are listed too
    // An ordinary unit with annexes may use everything, the second unit only the two buttons for
    // the unit itself, and the split unit none.
    struct Case {
        int unit;
        QList<bool> enabled;
    } cases[] = {{0, {true, true, true, true}},
                 {1, {true, true, false, false}},
                 {4, {false, false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        select(u[c.unit]);
        // The buttons are updated in reaction to the move to another row, so pending events are
        // handled before their states are read.
        QApplication::processEvents();
        EXPECT_EQ(buttonsEnabled(), c.enabled);
    }
    select(u[0]);
    QApplication::processEvents();
    shot(*form, "org_register.png");
    form->siteButtons[2]->click();
    EXPECT_EQ(replies->count(QStringLiteral("بروز رساني انجام شد")), 1)
        << seen().join(u'\n').toStdString();
    // Both sides are counted instead of using a fixed number, so the check holds for whatever
    // annexes the fixture gave the unit.
    EXPECT_EQ(
        site()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE org_id = ?"), {u[0]})
            .toInt(),
        count(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE org_id = ?"), {u[0]}));
    form->siteButtons[0]->click();
    EXPECT_EQ(
        site().scalar(QStringLiteral("SELECT address FROM b_orgs WHERE id = ?"), {u[0]}).toString(),
        stored(u[0], "address").toString());
    // Fetching puts the site's row back and the register on the same unit.
    site().exec(
        QStringLiteral("UPDATE b_orgs SET name = 'نام از سايت', section_id = 1, organ_type_id = 1, "
                       "org_types_id = 1 WHERE id = ?"),
        {u[0]});
    // The site's name was changed just before. The new name must appear in the stored row and also
    // in the open register, which proves that the form reloaded and stayed on the unit.
    form->siteButtons[1]->click();
    EXPECT_EQ(stored(u[0], "name").toString(), QStringLiteral("نام از سايت"));
    EXPECT_EQ(orgsSet().value(QStringLiteral("id")).toLongLong(), u[0]);
    EXPECT_EQ(orgsSet().value(QStringLiteral("name")).toString(), QStringLiteral("نام از سايت"));
}

TEST_P(UnitExchangeFormsTest, NewUnitsAreListedChosenAndReceived)
{
    replies = std::make_unique<rztest::ModalReplies>(a());
    exchange::TFrmupdateorg w(a(), session);
    // The window lives on the stack; deleting itself on close would free memory it does not own.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // The column checks below depend on this width: all five titles have to fit into the grid at
    // 900 pixels.
    w.resize(900, 500);
    w.show();
    w.btnFetch->click();
    ASSERT_EQ(w.grid->rowCount(), 2) << seen().join(u'\n').toStdString();
    EXPECT_TRUE(w.btnTransfer->isEnabled());
    EXPECT_TRUE(w.status->text().startsWith(QStringLiteral(" تعداد  بايت دريافت شده ")));
    EXPECT_EQ(w.grid->item(1, 1)->text(), QStringLiteral("دبيرستان دخترانه 'فرزانگان'"));
    // every title stands whole, the last one inside the grid
    QHeaderView* header = w.grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << w.grid->horizontalHeaderItem(c)->text().toStdString();
    EXPECT_LE(header->sectionViewportPosition(4) + header->sectionSize(4),
              header->viewport()->width());
    EXPECT_GE(header->sectionViewportPosition(4), 0);
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // grid itself.
    const QRect cell = w.grid->visualRect(w.grid->model()->index(1, 1));
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(w.grid->selectionModel()->selectedRows().size(), 1);
    shot(w, "new_units.png");
    // Only the chosen row may be transferred: 9000002 arrives and 9000000, which was listed but
    // not selected, does not.
    w.btnTransfer->click();
    EXPECT_EQ(replies->count(QStringLiteral("اطلاعات با موفقيت ثبت گرديد")), 1)
        << seen().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = 9000002")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = 9000000")), 0);
    // The list was fetched again: the received row is marked; ids read as names.
    EXPECT_EQ(w.grid->item(1, 4)->text(), QStringLiteral("بلي"));
    EXPECT_EQ(w.grid->item(0, 4)->text(), QStringLiteral("خير"));
    EXPECT_EQ(
        w.grid->item(1, 3)->text(),
        a().scalar(QStringLiteral("SELECT name FROM b_regions WHERE code = 1301")).toString());
    // A name converts to 0, while an unresolved location id of 1 would convert to 1 and fail.
    for (int r = 0; r < 2; ++r)
        EXPECT_NE(w.grid->item(r, 2)->text().toInt(), 1) << "a location id shown bare";
    EXPECT_EQ(replies->maxOpenTransactions(), 0);
}

// Sends one valid request between two empty ones. The row count at the site stays at 1 after the
// last click, so the cleared form really prevents a duplicate.
TEST_P(UnitExchangeFormsTest, TheRequestDialogChecksAndSends)
{
    replies = std::make_unique<rztest::ModalReplies>(a());
    exchange::TFrmRequestNewOrg d(a(), session);
    d.show();
    d.btnRequest->click();
    EXPECT_EQ(replies->count(QStringLiteral("نام مرکز را وارد نماييد")), 1);
    d.edName->setText(QStringLiteral("هنرستان شهيد چمران"));
    // Each of the four lists needs at least one ticked entry; the first is enough, whatever it is
    // called.
    for (QListWidget* l : {d.lstOrgan, d.lstSection, d.lstSex, d.lstShift}) {
        ASSERT_GT(l->count(), 0);
        l->item(0)->setCheckState(Qt::Checked);
    }
    // Index 0 is the state the combo returns to after sending, so a real choice starts at 1.
    d.cmbLocation->setCurrentIndex(1);
    shot(d, "new_unit_request.png");
    d.btnRequest->click();
    EXPECT_EQ(replies->count(QStringLiteral("مشخصات واحد جديد در سايت ذخيره شد")), 1)
        << seen().join(u'\n').toStdString();
    EXPECT_EQ(site()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM kx_new_orgs WHERE name = ?"),
                          {QStringLiteral("هنرستان شهيد چمران")})
                  .toInt(),
              1);
    EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
    // the request sent leaves the form empty: a second click sends nothing
    EXPECT_TRUE(d.edName->text().isEmpty());
    for (QListWidget* l : {d.lstOrgan, d.lstSection, d.lstSex, d.lstShift})
        EXPECT_EQ(l->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.cmbLocation->currentIndex(), 0);
    d.btnRequest->click();
    // The second appearance of the missing name message: the click was stopped by the check and
    // did not reach the site.
    EXPECT_EQ(replies->count(QStringLiteral("نام مرکز را وارد نماييد")), 2);
    EXPECT_EQ(site()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM kx_new_orgs WHERE name = ?"),
                          {QStringLiteral("هنرستان شهيد چمران")})
                  .toInt(),
              1);
}

// The road of a new unit: the region asks for it, the site's operator confirms the request with
// the site program's command, and the region receives it.
TEST_P(UnitExchangeFormsTest, ARequestedUnitIsReceivedOnceTheSiteConfirmsIt)
{
    replies = std::make_unique<rztest::ModalReplies>(a());
    const QString name = QStringLiteral("هنرستان شهيد رجايي");
    {
        exchange::TFrmRequestNewOrg d(a(), session);
        d.show();
        d.edName->setText(name);
        for (QListWidget* l : {d.lstOrgan, d.lstSection, d.lstSex, d.lstShift})
            l->item(0)->setCheckState(Qt::Checked);
        d.cmbLocation->setCurrentIndex(1);
        d.btnRequest->click();
    }
    // A missing row gives 0, which the assertion below turns into a failure that prints the
    // messages seen so far.
    const qint64 id =
        site()
            .scalar(QStringLiteral("SELECT id FROM kx_new_orgs WHERE name = ?"), {name})
            .toLongLong();
    ASSERT_GT(id, 0) << seen().join(u'\n').toStdString();
    exchange::TFrmupdateorg w(a(), session);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    // Fetches the list anew on each call and returns the row with the requested name, or -1. A row
    // number is good only until the next call, because the grid is filled again.
    const auto listed = [&] {
        w.btnFetch->click();
        for (int r = 0; r < w.grid->rowCount(); ++r)
            if (w.grid->item(r, 1)->text() == name) return r;
        return -1;
    };
    EXPECT_EQ(listed(), -1) << "not confirmed yet";
    QString said;
    ASSERT_TRUE(m_site->command({QStringLiteral("--new-org-requests")}, &said))
        << said.toStdString();
    // The id is followed by a tab in the printed list, so a longer number starting with the same
    // digits does not match.
    EXPECT_TRUE(said.contains(QString::number(id) + u'\t')) << said.toStdString();
    // Confirming an id that nobody requested has to be reported as a failure by the command.
    EXPECT_FALSE(
        m_site->command({QStringLiteral("--confirm-new-org"), QStringLiteral("987654")}, &said));
    ASSERT_TRUE(m_site->command({QStringLiteral("--confirm-new-org"), QString::number(id)}, &said))
        << said.toStdString();
    const int row = listed();
    ASSERT_GE(row, 0) << seen().join(u'\n').toStdString();
    // The last column tells whether the unit has been received; it must still say no at this point
    // and yes after the transfer.
    EXPECT_EQ(w.grid->item(row, 4)->text(), QStringLiteral("خير"));
    const QRect cell = w.grid->visualRect(w.grid->model()->index(row, 1));
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(w.grid->selectionModel()->selectedRows().size(), 1);
    w.btnTransfer->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE id = ?"), {id}), 1)
        << seen().join(u'\n').toStdString();
    EXPECT_EQ(w.grid->item(listed(), 4)->text(), QStringLiteral("بلي"));
}

} // namespace

RZ_INSTANTIATE_DB_TEST(UnitExchangeFormsTest);
