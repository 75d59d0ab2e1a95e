/*
 * Tests the letter template form, where a grid of templates controls a grid of rows. The helpers
 * enter templates and rows through the navigators, and the tests compare the row data set with the
 * tables b_sign_templates and b_sign_template_details. Which template is current decides
 * everything that follows: new rows go to it, the row grid shows its rows and the notes memo edits
 * it. A template therefore has to be posted before rows are added.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "letters/letter_grants.h"
#include "letters/modal_replies.h"
#include "letters/sign_templates_form.h"
#include "server/letters_fixture.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using letters::SignTemplateSets;
using letters::TSignTemlates;

namespace
{

// Keeps the session as a member, filled by form(), and enters data the way a user would, through
// the two navigators.
class SignTemplatesTest : public rztest::LettersDbTest
{
protected:
    // The form for user 3, whose role grants every letter unit but the refused ones.
    std::unique_ptr<TSignTemlates> form(const QList<int>& refused = {})
    {
        // Assigned before the form is built, because the access check handed to the form is made
        // from it.
        session = letterSession();
        auto f = std::make_unique<TSignTemlates>(a(), rztest::letterAccess(a(), session, refused));
        // EXPECT rather than ASSERT, since fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_EQ(f->ShowTemplates(false), 0);
        f->resize(1100, 700);
        f->show();
        return f;
    }

    foundation::Session session;

    // A template with the name, saved through the navigator.
    static qint64 newTemplate(TSignTemlates& f, const QString& name)
    {
        // The new template stays current after the post, so rows added next belong to it. The id
        // is read back from the data set after saving.
        f.templateNavigator()->click(DataNavigator::Insert);
        f.sets().templates().set(QStringLiteral("name"), name);
        f.templateNavigator()->click(DataNavigator::Post);
        return f.sets().templates().value(QStringLiteral("id")).toLongLong();
    }

    // Sets no template_id: the form has to supply it from the current template, which the first
    // test checks in the table. A null field is allowed, as for post 3 there.
    static void newRow(TSignTemlates& f, int post, const QVariant& field, int hours)
    {
        DataSet& r = f.sets().rows();
        f.rowNavigator()->click(DataNavigator::Insert);
        r.set(QStringLiteral("post_id"), post);
        r.set(QStringLiteral("train_field_id"), field);
        r.set(QStringLiteral("hours"), hours);
        r.set(QStringLiteral("hour_type_id"), 1);
        f.rowNavigator()->click(DataNavigator::Post);
    }
};

TEST_P(SignTemplatesTest, EachTemplateShowsItsOwnRows)
{
    auto f = form();
    DataSet& t = f->sets().templates();
    DataSet& r = f->sets().rows();
    rztest::ModalReplies replies(a());

    const qint64 first = newTemplate(*f, QStringLiteral("دبير رياضي تمام وقت"));
    ASSERT_GT(first, 0);
    // a template that has just been saved shows its (empty) rows at once, ready for input
    EXPECT_TRUE(r.isActive());
    newRow(*f, 1, 201, 24);
    newRow(*f, 3, QVariant(), 6);
    ASSERT_EQ(r.recordCount(), 2);
    EXPECT_EQ(r.text(QStringLiteral("post_name")), QStringLiteral("مدير"));

    const qint64 second = newTemplate(*f, QStringLiteral("آموزگار"));
    ASSERT_NE(second, first);
    // Posting the second template has moved the row grid on to it, so the two rows of the first
    // are no longer listed.
    EXPECT_EQ(r.recordCount(), 0);
    newRow(*f, 2, 101, 24);

    // Ordering by id gives the order of entry: two rows of the first template, then one of the
    // second.
    const db::Rows stored = a().query(QStringLiteral(
        "SELECT template_id, post_id, hours FROM b_sign_template_details ORDER BY id"));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.value(0, 0).toLongLong(), first);
    EXPECT_EQ(stored.value(1, 0).toLongLong(), first);
    EXPECT_EQ(stored.value(2, 0).toLongLong(), second);

    // Only the template data set is moved here; the rows have to follow by themselves.
    ASSERT_TRUE(t.locate(QStringLiteral("id"), first));
    ASSERT_EQ(r.recordCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(r.value(i, r.fieldIndex(QStringLiteral("template_id"))).toLongLong(), first);
    ASSERT_TRUE(t.locate(QStringLiteral("id"), second));
    ASSERT_EQ(r.recordCount(), 1);
    EXPECT_EQ(r.text(QStringLiteral("train_field_name")), QStringLiteral("آموزش ابتدايي"));
    EXPECT_TRUE(replies.seen.isEmpty()) << replies.texts().join(u'\n').toStdString();

    // the notes memo edits the current template
    f->notes()->setFocus();
    f->notes()->insertPlainText(QStringLiteral("ويژه مدارس شبانه روزي"));
    f->templateNavigator()->click(DataNavigator::Post);
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT notes FROM b_sign_templates WHERE id = ?"), {second})
            .toString(),
        QStringLiteral("ويژه مدارس شبانه روزي"));

    // deleting a template takes its rows with it
    f->templateGrid()->setConfirmDelete(false);
    f->templateNavigator()->setConfirmDelete(false);
    t.remove();
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_sign_template_details "
                                        "WHERE template_id = ?"),
                         {second})
                  .toInt(),
              0);
}

// Tried twice: with no template at all, and with one that is being entered but not yet posted.
TEST_P(SignTemplatesTest, ARowNeedsASavedTemplate)
{
    auto f = form();
    EXPECT_THROW(f->sets().rows().insert(), Abort);
    f->templateNavigator()->click(DataNavigator::Insert);
    EXPECT_THROW(f->sets().rows().insert(), Abort);
}

TEST_P(SignTemplatesTest, WithoutTheRightsTheGridsOnlyBrowse)
{
    // Stored directly, as the form under test may not insert. The records also give the delete key
    // something it could remove.
    a().exec(QStringLiteral("INSERT INTO b_sign_templates (id, name) VALUES (1, 'نمونه')"));
    a().exec(QStringLiteral("INSERT INTO b_sign_template_details (id, template_id, post_id, "
                            "hours) VALUES (1, 1, 1, 24)"));
    auto f = form({120, 121, 122});
    ASSERT_EQ(f->sets().rows().recordCount(), 1);
    for (DataNavigator* n : {f->templateNavigator(), f->rowNavigator()})
        for (DataNavigator::Button b :
             {DataNavigator::Insert, DataNavigator::Edit, DataNavigator::Delete})
            EXPECT_FALSE(n->button(b)->isVisible());
    for (DataGrid* g : {f->templateGrid(), f->rowGrid()})
        EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(f->notes()->isReadOnly());

    // the keys of the grids do nothing either
    f->rowGrid()->setFocus();
    // Hidden buttons alone would not stop these keys, so Insert and Ctrl+Delete are tried on the
    // focused grid as well.
    QTest::keyClick(f->rowGrid(), Qt::Key_Insert);
    QTest::keyClick(f->rowGrid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(f->sets().rows().state(), DataSetState::Browse);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_sign_template_details")).toInt(),
              1);
}

} // namespace

RZ_INSTANTIATE_DB_TEST(SignTemplatesTest);
