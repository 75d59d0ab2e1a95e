/*
 * Keeps the letter templates and the detail rows of the current one, along with the code lists
 * that turn the rows' codes into names. Hooks set in the constructor read the rows again through
 * reopenRows when a template is scrolled to, saved or deleted. A row needs a saved template, whose
 * id is written into it when it is posted. open() comes first and loads the lists, then the
 * templates, then the rows.
 */
#include "letters/sign_template_sets.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "db/connection.h"
#include "letters/sign_wizard_logic.h"

namespace letters
{

namespace
{
constexpr int kTemplatesTable = 1020;
constexpr int kTemplateRowsTable = 1021;

// Dictionary ids of the code lists, in the order of SignTemplateSets::List.
const int kListTags[] = {19, 12, 45, 41, 40, 42};
} // namespace

// The cast goes by position, so List and WizardList must keep the same order; a list inserted into
// only one of them would shift the tables read for the others.
QString SignTemplateSets::listTable(List list)
{
    return wizardListTable(WizardList(list));
}

// The form builds its row columns and pickers in this order. The last member of an entry, not its
// position, decides which list names the code.
const QList<SignTemplateSets::CodedColumn>& SignTemplateSets::codedColumns()
{
    static const QList<CodedColumn> list = {
        {QStringLiteral("post_id"), QStringLiteral("post_name"), QStringLiteral("پست"), Posts},
        {QStringLiteral("train_field_id"), QStringLiteral("train_field_name"),
         QStringLiteral("رشته تدريس"), Fields},
        {QStringLiteral("hour_type_id"), QStringLiteral("hour_type_name"),
         QStringLiteral("نوع ساعت"), HourTypes},
        {QStringLiteral("status_in_hokm"), QStringLiteral("hokm_name"),
         QStringLiteral("وضعيت حقوق"), PayStates},
        {QStringLiteral("status_in_personeli"), QStringLiteral("personeli_name"),
         QStringLiteral("وضعيت پرسنلي"), PersoneliStates},
        {QStringLiteral("status_in_tovra"), QStringLiteral("tovra_name"),
         QStringLiteral("وضعيت کلوپا"), TovraStates},
    };
    return list;
}

SignTemplateSets::SignTemplateSets(db::Connection& a, QObject* parent)
    : QObject(parent), m_a(a), m_templates(new DataSet(a, parent)), m_rows(new DataSet(a, parent))
{
    m_templates->setObjectName(QStringLiteral("QTemplates"));
    m_rows->setObjectName(QStringLiteral("QTemplateRows"));
    for (int l = 0; l < ListCount; ++l) {
        m_lists[l] = new DataSet(a, this);
        m_lists[l]->setReadOnly(true);
        // kListTags is read by position up to ListCount, so a new list needs its tag at the same
        // place in that array.
        m_lists[l]->setTag(kListTags[l]);
    }

    m_templates->setTag(kTemplatesTable);
    m_templates->setSql(QStringLiteral("SELECT id, name, notes FROM b_sign_templates ORDER BY id"));
    m_templates->setUpdateTable(QStringLiteral("b_sign_templates"), {QStringLiteral("id")});
    m_templates->afterScroll = [this](DataSet&) { reopenRows(); };
    // A newly written template has an id from here on, so its rows can be read and added.
    m_templates->afterPost = [this](DataSet&) { reopenRows(); };
    m_templates->afterDelete = [this](DataSet&) { reopenRows(); };

    m_rows->setTag(kTemplateRowsTable);
    m_rows->setUpdateTable(QStringLiteral("b_sign_template_details"), {QStringLiteral("id")});
    for (const CodedColumn& c : codedColumns())
        m_rows->addLookupField(
            c.name, c.title,
            {c.code, m_lists[c.list], QStringLiteral("id"), QStringLiteral("name")});
    // Refuses a row before anything is typed into it. beforePost repeats the test because it reads
    // the template's id at that later moment.
    m_rows->beforeInsert = [this](DataSet&) {
        if (!m_templates->isActive() || m_templates->isEmpty() ||
            m_templates->isNull(QStringLiteral("id")))
            throw Abort(QStringLiteral("ابتدا نمونه ابلاغ را ثبت نماييد"));
    };
    // A row belongs to the template shown above it.
    m_rows->beforePost = [this](DataSet& r) {
        if (!m_templates->isActive() || m_templates->isEmpty() ||
            m_templates->isNull(QStringLiteral("id")))
            throw Abort(QStringLiteral("ابتدا نمونه ابلاغ را ثبت نماييد"));
        // Set on each post, so no caller has to fill it in: with template 7 current, the row is
        // saved with template_id 7.
        r.set(QStringLiteral("template_id"), m_templates->value(QStringLiteral("id")));
    };
}

SignTemplateSets::~SignTemplateSets() = default;

void SignTemplateSets::open()
{
    for (int l = 0; l < ListCount; ++l) {
        m_lists[l]->close();
        m_lists[l]->setSql(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(listTable(List(l))));
        m_lists[l]->open();
    }
    m_templates->close();
    m_templates->open();
    // Called outright, so the rows are read even if opening the templates raises no scroll event.
    reopenRows();
}

void SignTemplateSets::reopenRows()
{
    if (m_rows->isActive() && m_rows->isEditing()) m_rows->checkBrowseMode();
    m_rows->close();
    // A closed or empty set has no current template, so those tests come before the id is read. In
    // each failing case a null is bound and the row set still opens, only empty.
    const bool any = m_templates->isActive() && !m_templates->isEmpty() &&
                     !m_templates->isNull(QStringLiteral("id"));
    // A template not saved yet has no rows: none match a null key.
    m_rows->setSql(QStringLiteral("SELECT * FROM b_sign_template_details WHERE template_id = ? "
                                  "ORDER BY id"),
                   {any ? m_templates->value(QStringLiteral("id")) : QVariant()});
    m_rows->open();
}

} // namespace letters
