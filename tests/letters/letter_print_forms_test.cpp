/*
 * Checks printing from the letter form and from the list form, and the editing of the signers and
 * copy recipients. The print tests seed letters, drive a real form by click, key or direct call,
 * then compare the captured previews with the sheets the form kept and with the stored status_id.
 * The letter form prints its current header record and marks a confirmed letter, while the list
 * prints the ticked rows, pads them and leaves the status alone. In the signer tests the session's
 * region decides which rows show and what a new row gets. PrintDialogs must exist before a print
 * starts.
 */
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "letters/letter_form_fixture.h"
#include "letters/print_dialogs.h"
#include "letters/print_signs_form.h"
#include "letters/signer_rows.h"
#include "letters/signers_form.h"
#include "widgets/data_grid.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>

namespace
{

QString valueOf(const QList<letters::SheetField>& fields, const QString& caption)
{
    for (const auto& f : fields)
        if (f.caption == caption) return f.value;
    return QStringLiteral("<none>");
}

// Seeds two letters for each test. head1, of person 9001, has two rows and goes to two recipients
// once confirmed; head2, of person 9002, has one row and no copy recipients. Page and line counts
// in the tests follow from these numbers.
class LetterPrintFormTest : public rztest::LetterFormDbTest
{
protected:
    void SetUp() override
    {
        LetterFormDbTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it
        // must be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        session.RegionName = QStringLiteral("ناحيه يك");
        session.YearName = QStringLiteral("1405-1406");
        rztest::addSignerRows(a());
        head1 = addHeader(9001);
        // The two rows of head1 adjoin without overlapping: the first ends on 2027-03-01 and the
        // second starts the day after.
        addRow(head1, 501, 1, 201, 2, 20, firstDay(), QDate(2027, 3, 1));
        addRow(head1, 502, 2, 101, 1, 4, QDate(2027, 3, 2), lastDay());
        head2 = addHeader(9002);
        addRow(head2, 501, 1, 201, 2, 24);
    }

    // Reads the stored status, not the form's data set. The result stays a QVariant because NULL,
    // meaning not marked as printed, must be told apart from a number.
    QVariant status(qint64 head)
    {
        return a().scalar(
            QStringLiteral("SELECT status_id FROM b_significations_head WHERE id = ?"), {head});
    }

    qint64 head1 = 0, head2 = 0;
};

TEST_P(LetterPrintFormTest, AConfirmedLetterPrintsACopyPerRecipientAndIsMarkedPrinted)
{
    // Done before the form opens, so the form loads the letter already numbered and confirmed.
    rztest::numberHeader(a(), head1, QStringLiteral("1301/ب 7"), true);
    auto form = openForm();
    form->show();
    // print() works on the current header record, so the wanted letter is made current first.
    ASSERT_TRUE(form->sets().header().locate(QStringLiteral("id"), head1));
    ASSERT_TRUE(form->printButton()->isVisible());
    EXPECT_EQ(form->printButton()->text(), QStringLiteral("پرينت"));
    {
        // Gathers the previews and messages raised while it is in scope, hence the block around
        // the print call.
        rztest::PrintDialogs dialogs;
        form->print();
        // An ASSERT, because the lines below index the first preview and would read past the end
        // of an empty list.
        ASSERT_EQ(dialogs.previews.size(), 1);
        EXPECT_TRUE(dialogs.previews[0].maximised);
        EXPECT_TRUE(dialogs.previews[0].fitToWidth);
        EXPECT_TRUE(dialogs.previews[0].atTop) << "the top of the first page shows";
        EXPECT_EQ(dialogs.previews[0].pages, 2) << "the region's copy and the shared one";
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(u'\n').toStdString();
    }
    const QList<letters::LetterSheet>& sheets = form->lastPrinted();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(valueOf(sheets[0].closing, "مقام مسوول"), QStringLiteral("محمد رضايي"));
    // The two sheets differ in this caption: one sheet is built for each recipient, first the
    // beneficiary, then the personnel file.
    EXPECT_EQ(valueOf(sheets[0].closing, "نسخه"), QStringLiteral("ذينفع"));
    EXPECT_EQ(valueOf(sheets[1].closing, "نسخه"), QStringLiteral("پرونده پرسنلي"));
    EXPECT_EQ(valueOf(sheets[0].header, "نام منطقه"), QStringLiteral("ناحيه يك"));
    ASSERT_EQ(sheets[0].lines.size(), 2) << "rows as entered, no padding";
    EXPECT_EQ(sheets[0].lines[0].orgName, QStringLiteral("دبيرستان فردوسي"));
    // The mark is checked twice, in the table here and in the open data set below, since updating
    // one does not prove the other was refreshed.
    EXPECT_EQ(status(head1).toInt(), 1);
    EXPECT_EQ(form->sets().header().value(QStringLiteral("status_id")).toInt(), 1)
        << "the header shows its new state";
}

TEST_P(LetterPrintFormTest, AnUnconfirmedLetterPrintsADraftAndKeepsItsState)
{
    auto form = openForm();
    form->show();
    ASSERT_TRUE(form->sets().header().locate(QStringLiteral("id"), head2));
    // The form's shortcuts need an active window, which the key press below relies on.
    QApplication::setActiveWindow(form.get());
    rztest::PrintDialogs dialogs;
    // Ctrl+P of the form
    QTest::keyClick(form->rowsGrid(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(dialogs.previews.size(), 1);
    // An unconfirmed letter gives a single sheet whose copy caption says draft, instead of one
    // sheet for each recipient.
    EXPECT_EQ(dialogs.previews[0].pages, 1);
    ASSERT_EQ(form->lastPrinted().size(), 1);
    const letters::LetterSheet& s = form->lastPrinted().first();
    EXPECT_TRUE(s.draft);
    EXPECT_EQ(valueOf(s.closing, "نسخه"), QStringLiteral("پيش نويس"));
    EXPECT_EQ(valueOf(s.closing, "مقام مسوول"), QString());
    EXPECT_EQ(valueOf(s.header, "مدرک تحصيلي"), QString()) << "no degree row, still printed";
    EXPECT_TRUE(status(head2).isNull());
}

TEST_P(LetterPrintFormTest, WithoutThePrintRightTheButtonHidesAndCtrlPStillPrints)
{
    rztest::numberHeader(a(), head1, QStringLiteral("1301/ب 7"), true);
    // With this argument the print button is hidden, while the plain openForm() further down shows
    // it. The shortcut is not tied to the button's visibility, so it has to be tried separately.
    auto form = openForm({37});
    form->show();
    ASSERT_TRUE(form->sets().header().locate(QStringLiteral("id"), head1));
    EXPECT_FALSE(form->printButton()->isVisible());
    QApplication::setActiveWindow(form.get());
    form->rowsGrid()->setFocus();
    {
        rztest::PrintDialogs dialogs;
        QTest::keyClick(form->rowsGrid(), Qt::Key_P, Qt::ControlModifier);
        // Runs the event loop for a moment, so a preview raised late, or a second one from the
        // same key press, is counted too.
        QTest::qWait(50);
        EXPECT_EQ(dialogs.previews.size(), 1);
    }
    EXPECT_FALSE(status(head1).isNull()) << "a confirmed letter is marked printed";
    // with the right the button shows too
    auto granted = openForm();
    granted->show();
    EXPECT_TRUE(granted->printButton()->isVisible());
}

TEST_P(LetterPrintFormTest, TheListPrintsTheTickedConfirmedLettersPadded)
{
    rztest::numberHeader(a(), head1, QStringLiteral("1301/ب 7"), true);
    rztest::numberHeader(a(), head2, QStringLiteral("1301/ب 8"), true);
    // Confirmed by the update below but never given a number, so it must stay out of the list. The
    // letter of region 1302 added after it must stay out as well.
    const qint64 unnumbered = addHeader(9002, 1301, 6);
    a().exec(QStringLiteral("UPDATE b_significations_head SET isconfirmed = 1 WHERE id = ?"),
             {unnumbered});
    addHeader(9001, 1302, 6, QStringLiteral("1302/ب 1"));

    letters::TFrmPrintSigns form(a(), session);
    // The form lives on the stack, so Qt must not delete it when it closes.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    // The condition comes as SQL text plus its bound values. This one is true for every letter, so
    // whatever narrows the list below is the form's own doing.
    form.OpenPrintList({QStringLiteral("((1=1))"), {}});
    form.resize(1000, 600);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("چاپ  ابلاغها"));
    EXPECT_EQ(form.lineCount()->value(), 5);
    EXPECT_EQ(form.lineCount()->minimum(), 1);
    EXPECT_EQ(form.lineCount()->maximum(), 15);
    // Four letters are stored and two are listed: head1 and head2.
    ASSERT_EQ(form.list().recordCount(), 2) << "confirmed, numbered and dated, of the region";

    {
        // Nothing is ticked yet, so the button answers with a message and opens no preview.
        rztest::PrintDialogs dialogs;
        QTest::mouseClick(form.printButton(), Qt::LeftButton);
        EXPECT_EQ(dialogs.messages, QStringList{"ابتدا يک يا چند پرسنل را انتخاب کنيد"});
        EXPECT_TRUE(dialogs.previews.isEmpty());
    }

    // the code filter, then every shown row ticked
    QTest::keyClicks(form.codeEdit(), QStringLiteral("9002"));
    // Select all must tick just the rows left by the filter. If it also reached the hidden head1,
    // the preview would have three pages instead of one.
    ASSERT_EQ(form.list().recordCount(), 1);
    QTest::mouseClick(form.selectAllButton(), Qt::LeftButton);
    form.lineCount()->setValue(3);
    {
        rztest::PrintDialogs dialogs;
        QTest::mouseClick(form.printButton(), Qt::LeftButton);
        ASSERT_EQ(dialogs.previews.size(), 1);
        EXPECT_EQ(dialogs.previews[0].pages, 1) << "9002's type has no copies";
    }
    ASSERT_EQ(form.lastSheets().size(), 1);
    EXPECT_EQ(form.lastSheets()[0].lines.size(), 3);
    EXPECT_TRUE(form.lastSheets()[0].lines[1].blank);

    form.codeEdit()->clear();
    ASSERT_EQ(form.list().recordCount(), 2);
    // Drops the tick left from the filtered round, so that the next selection starts from none.
    QTest::mouseClick(form.clearButton(), Qt::LeftButton);
    QTest::mouseClick(form.selectAllButton(), Qt::LeftButton);
    {
        rztest::PrintDialogs dialogs;
        QTest::mouseClick(form.printButton(), Qt::LeftButton);
        ASSERT_EQ(dialogs.previews.size(), 1);
        // Two copies of head1 plus the single sheet of head2.
        EXPECT_EQ(dialogs.previews[0].pages, 3);
    }
    // The header ids in printing order. head1 comes twice because it has two recipients, and its
    // copies must not be split by another letter.
    QList<qint64> order;
    for (const letters::LetterSheet& s : form.lastSheets())
        order << s.headerId;
    EXPECT_EQ(order, (QList<qint64>{head1, head1, head2})) << "by family name, copies together";
    EXPECT_EQ(form.lastSheets()[0].lines.size(), 3);
    // Unlike print() on the letter form, which sets status_id for a confirmed letter, printing
    // from the list leaves it NULL.
    EXPECT_TRUE(status(head1).isNull()) << "the list does not mark letters";

    // Each row shows a tick box; a click on it ticks that row alone, a second click clears it.
    QTest::mouseClick(form.clearButton(), Qt::LeftButton);
    auto* grid = form.findChild<DataGrid*>(QStringLiteral("GrdSigns"));
    ASSERT_NE(grid, nullptr);
    QHeaderView* rowsHeader = grid->verticalHeader();
    const int size = rowsHeader->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // The place of the tick box in the header of row 1: 3 pixels from the right edge and centred
    // in the row's height. With a viewport 40 wide, a box of 13 and a row 30 high starting at 30,
    // it begins at x = 24, y = 38. It has to match where the header paints and accepts clicks.
    const QRect box(rowsHeader->viewport()->width() - 3 - size,
                    rowsHeader->sectionViewportPosition(1) +
                        (rowsHeader->sectionSize(1) - size) / 2,
                    size, size);
    // Grabbed before the click, since the comparison below needs the same pixels in both states.
    const QImage unticked = rowsHeader->viewport()->grab(box).toImage();
    QTest::mouseClick(rowsHeader->viewport(), Qt::LeftButton, {}, box.center());
    const QImage ticked = rowsHeader->viewport()->grab(box).toImage();
    EXPECT_NE(ticked, unticked) << "the tick shows in the box";
    // Row 0 must stay unticked: a click in the box acts on its own row, not on the selection.
    EXPECT_FALSE(grid->dataModel()->isChecked(0));
    EXPECT_TRUE(grid->dataModel()->isChecked(1));
    {
        rztest::PrintDialogs dialogs;
        QTest::mouseClick(form.printButton(), Qt::LeftButton);
        ASSERT_EQ(dialogs.previews.size(), 1);
    }
    ASSERT_FALSE(form.lastSheets().isEmpty());
    // Row 1 is head2, as the list is ordered by family name, so the sheet shows that the tick
    // reached the print and not just the painting.
    EXPECT_EQ(form.lastSheets()[0].headerId, head2);
    QTest::mouseClick(rowsHeader->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_FALSE(grid->dataModel()->isChecked(1));
}

TEST_P(LetterPrintFormTest, TheListTakesTheFilterCondition)
{
    rztest::numberHeader(a(), head1, QStringLiteral("1301/ب 7"), true);
    rztest::numberHeader(a(), head2, QStringLiteral("1301/ب 8"), true);
    letters::TFrmPrintSigns form(a(), session);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    // The value is bound through the placeholder. The condition uses the alias h, so the list's
    // query has to keep that name for the letter table.
    form.OpenPrintList({QStringLiteral("(h.personnel_id = ?)"), {9002}});
    ASSERT_EQ(form.list().recordCount(), 1);
    EXPECT_EQ(form.list().value(QStringLiteral("id")).toLongLong(), head2);
    EXPECT_EQ(form.list().value(QStringLiteral("personnel_name")).toString(),
              QStringLiteral("كريمي زهرا"));
    EXPECT_EQ(form.list().value(QStringLiteral("mainorg_name")).toString(), QStringLiteral("-"));
}

// TEST_P only describes tests; they run for a database backend once the fixture is instantiated.
RZ_INSTANTIATE_DB_TEST(LetterPrintFormTest);

// Holds an admin session that each test hands to the forms it opens, over freshly added signer
// rows. Saved rows are expected to carry this session's region, 1301.
class SignersFormTest : public rztest::LettersDbTest
{
protected:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        session.IsAdmin = true;
        rztest::addSignerRows(a());
    }
    foundation::Session session;
};

TEST_P(SignersFormTest, ShowsTheLetterEventWithTheRegionsSignersAndCopies)
{
    letters::TFrmresponsiblesEvent form(a(), session);
    // Both settings go in before OpenSigners(), which loads the events. With them one event is
    // listed, while the next test leaves them out and gets two.
    form.fixedEvent = true;
    form.Tag = 36;
    form.OpenSigners();
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("امضا کنندگان"));
    // With the event fixed there is nothing to search for, so the four filter edits are hidden.
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(form.filterEdit(c)->isVisible());
    DataSet& events = form.sets().events();
    ASSERT_EQ(events.recordCount(), 1);
    EXPECT_EQ(events.value(QStringLiteral("eventid_1")).toInt(), 211);
    EXPECT_EQ(events.value(QStringLiteral("table_title")).toString(), QStringLiteral("ابلاغها"));
    EXPECT_EQ(events.value(QStringLiteral("estekhdam_name")).toString(), QStringLiteral("رسمي"));

    DataSet& signers = form.sets().signers();
    ASSERT_EQ(signers.recordCount(), 2) << "the region's signers only";
    EXPECT_EQ(signers.text(QStringLiteral("responsible_name")), QStringLiteral("محمد رضايي"));
    EXPECT_EQ(signers.text(QStringLiteral("responsible_post")), QStringLiteral("رئيس اداره"));
    DataSet& copies = form.sets().copies();
    // Signers are limited to the region, but copies also include those shared by all regions, so
    // the two lists follow different rules.
    ASSERT_EQ(copies.recordCount(), 2) << "the region's copy and the shared one";
    EXPECT_EQ(form.tabs()->tabText(0), QStringLiteral("امضا کنندگان"));
    EXPECT_EQ(form.tabs()->tabText(1), QStringLiteral("رونوشت ها"));
}

TEST_P(SignersFormTest, SavedRowsBelongToTheEventAndTheRegion)
{
    letters::TFrmresponsiblesEvent form(a(), session);
    form.OpenSigners();
    DataSet& events = form.sets().events();
    ASSERT_EQ(events.recordCount(), 2);
    // the filter edits: a code matches whole, a name in part
    form.sets().filterEvents(0, QStringLiteral("21"));
    // The stored code is 211, so "21" matches nothing although it is its beginning.
    EXPECT_EQ(events.recordCount(), 0);
    // One event is found although the code filter "21" had just left none, so a call replaces the
    // former filter instead of adding to it.
    form.sets().filterEvents(1, QStringLiteral("ابلاغها"));
    EXPECT_EQ(events.recordCount(), 1);
    form.sets().filterEvents(1, QStringLiteral("ابلاغ"));
    EXPECT_EQ(events.recordCount(), 2);
    // An empty text lifts the filter and brings back both events.
    form.sets().filterEvents(1, QString());
    ASSERT_EQ(events.recordCount(), 2);
    // The signers and copies follow the current event, so from here on they are those of event 2.
    ASSERT_TRUE(events.locate(QStringLiteral("id"), 2));

    DataSet& signers = form.sets().signers();
    ASSERT_EQ(signers.recordCount(), 1);
    signers.append();
    // Only the signer is set by hand. The event and the region are filled in by the save, which
    // the query below reads back from the table.
    signers.set(QStringLiteral("responsible_id"), 2);
    signers.post();
    const db::Rows saved = a().query(QStringLiteral(
        "SELECT master_id, region_id FROM p_versionevents_signer WHERE responsible_id = 2 AND "
        "master_id = 2"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0]["region_id"].toInt(), 1301);

    // a copy shared by every region (1000 or empty) stays shared when a region changes it;
    // only a new copy takes the session's region
    a().exec(QStringLiteral("INSERT INTO p_versionevents_version (id, master_id, version_id, "
                            "region_id) VALUES (5, 1, 1, NULL)"));
    // Going through event 2 to event 1 makes the copies load again, so the row just inserted by
    // SQL is among them.
    ASSERT_TRUE(events.locate(QStringLiteral("id"), 2));
    ASSERT_TRUE(events.locate(QStringLiteral("id"), 1));
    DataSet& copies = form.sets().copies();
    // Copy 2 is shared through region 1000 and copy 5 through an empty region. Each gets another
    // version and must keep its own form of being shared.
    const struct {
        int id;
        int version;
        QVariant region;
    } shared[] = {{2, 3, 1000}, {5, 2, QVariant()}};
    for (const auto& c : shared) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(copies.locate(QStringLiteral("id"), c.id));
        copies.edit();
        copies.set(QStringLiteral("version_id"), c.version);
        copies.post();
        const QVariant region = a().scalar(
            QStringLiteral("SELECT region_id FROM p_versionevents_version WHERE id = ?"), {c.id});
        // NULL is compared on its own because toInt() would turn it into 0.
        EXPECT_EQ(region.isNull(), c.region.isNull());
        if (!c.region.isNull()) {
            EXPECT_EQ(region.toInt(), c.region.toInt());
        }
    }
    // Copy 5 was edited last and is still current; its version_id became 2, and the displayed name
    // has to follow.
    EXPECT_EQ(copies.text(QStringLiteral("version_name")), QStringLiteral("پرونده پرسنلي"));
    copies.append();
    copies.set(QStringLiteral("version_id"), 1);
    copies.post();
    // Ids 1 to 5 were there before the append, so the row left over is the new one. More seeded
    // copies would need their ids added here.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT region_id FROM p_versionevents_version WHERE "
                                        "id NOT IN (1, 2, 3, 4, 5)"))
                  .toInt(),
              1301);
    // another region still lists both shared copies
    foundation::Session other = session;
    // The copied session differs in the region alone, so a copy that is missing below could only
    // have lost its sharing.
    other.RegionId = 1302;
    letters::TFrmresponsiblesEvent otherForm(a(), other);
    otherForm.OpenSigners();
    ASSERT_TRUE(otherForm.sets().events().locate(QStringLiteral("id"), 1));
    DataSet& otherCopies = otherForm.sets().copies();
    EXPECT_TRUE(otherCopies.locate(QStringLiteral("id"), 2));
    EXPECT_TRUE(otherCopies.locate(QStringLiteral("id"), 5));
}

RZ_INSTANTIATE_DB_TEST(SignersFormTest);

} // namespace
