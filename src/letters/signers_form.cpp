/*
 * Shows the decree events above two tabs, where the signers and the copies of the current event
 * are edited. SignerSets holds the data; this form binds its sets to grids and navigators and
 * turns typing, double clicks and F11 into calls on it. The grids stay unbound until OpenSigners
 * runs, and fixedEvent has to be set before that call, because it is read only there. A pick goes
 * through pickInto, which writes just the chosen id; the visible names follow from the lookups.
 */
#include "letters/signers_form.h"

#include "core/data_set.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/search_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace letters
{

namespace
{
// F11 in a row grid opens its picker, as a double click on the name does.
class PickKey : public QObject
{
public:
    // The parent owns the filter, so passing the watched grid lets both go together.
    PickKey(QObject* parent, std::function<void()> pick) : QObject(parent), m_pick(std::move(pick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F11) {
            m_pick();
            // Returning true ends the handling of the key here; the grid does not see this F11.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_pick;
};

const QList<DataNavigator::Button> kRowButtons = {
    DataNavigator::First,  DataNavigator::Prior,  DataNavigator::Next, DataNavigator::Last,
    DataNavigator::Insert, DataNavigator::Delete, DataNavigator::Edit, DataNavigator::Post,
    DataNavigator::Cancel, DataNavigator::Refresh};
} // namespace

TFrmresponsiblesEvent::TFrmresponsiblesEvent(db::Connection& a, const foundation::Session& s,
                                             QWidget* parent)
    : TBaseForm(a, s, parent), m_sets(std::make_unique<SignerSets>(a, s))
{
    setObjectName(QStringLiteral("FrmresponsiblesEvent"));
    setWindowTitle(QStringLiteral("امضا کنندگان"));
    resize(820, 620);

    auto* main = new QVBoxLayout(this);
    auto* filters = new QGridLayout;
    const char16_t* titles[] = {u"کد رويداد", u"نام رويداد", u"کد نوع استخدام", u"نوع استخدام"};
    for (int c = 0; c < 4; ++c) {
        m_filters[c] = new QLineEdit(this);
        m_filters[c]->setObjectName(QStringLiteral("EdtFilter%1").arg(c + 1));
        m_filters[c]->setPlaceholderText(QString::fromUtf16(titles[c]));
        filters->addWidget(m_filters[c], 0, c);
        // textEdited comes from typing alone, not from setText. Each edit filters by its own
        // column and replaces the filter before it, so the edits do not combine: the last one
        // typed in decides.
        connect(m_filters[c], &QLineEdit::textEdited, this, [this, c](const QString& text) {
            m_events->guarded([&] { m_sets->filterEvents(c, text); });
        });
    }
    main->addLayout(filters);

    m_events = new DataGrid(this);
    m_events->setObjectName(QStringLiteral("GrdEvents"));
    m_events->setReadOnly(true);
    main->addWidget(m_events, 1);

    m_tabs = new QTabWidget(this);
    // The grid and navigator are passed as references to pointers, so that one helper can fill the
    // members of either tab.
    const auto page = [this](const QString& title, const QString& name, DataGrid*& grid,
                             DataNavigator*& nav) {
        auto* w = new QWidget(m_tabs);
        auto* l = new QVBoxLayout(w);
        grid = new DataGrid(w);
        grid->setObjectName(QStringLiteral("Grd") + name);
        foundation::setUnitTag(grid, 36);
        nav = new DataNavigator(w);
        nav->setObjectName(QStringLiteral("Nav") + name);
        nav->setVisibleButtons(kRowButtons);
        l->addWidget(grid, 1);
        l->addWidget(nav);
        m_tabs->addTab(w, title);
    };
    page(QStringLiteral("امضا کنندگان"), QStringLiteral("Signers"), m_signers, m_signerNav);
    page(QStringLiteral("رونوشت ها"), QStringLiteral("Copies"), m_copies, m_copyNav);
    main->addWidget(m_tabs, 1);

    connect(m_signers, &QAbstractItemView::doubleClicked, this, [this] { pickOfficial(); });
    connect(m_copies, &QAbstractItemView::doubleClicked, this, [this] { pickCopy(); });
    // F11 is caught by a filter on the grid, and the grid owns the filter as its parent.
    m_signers->installEventFilter(new PickKey(m_signers, [this] { pickOfficial(); }));
    m_copies->installEventFilter(new PickKey(m_copies, [this] { pickCopy(); }));
}

TFrmresponsiblesEvent::~TFrmresponsiblesEvent()
{
    // The grids and navigators are child widgets and are destroyed after m_sets, which is a
    // member. They are detached here so that none of them still points at a destroyed set.
    for (DataGrid* g : {m_events, m_signers, m_copies})
        g->setDataSet(nullptr);
    m_signerNav->setDataSet(nullptr);
    m_copyNav->setDataSet(nullptr);
}

void TFrmresponsiblesEvent::OpenSigners()
{
    m_events->guarded([this] {
        m_sets->OpenSigners();
        if (fixedEvent) {
            // Setting the text does not raise textEdited, so the filter is applied by the next
            // call. Column 0 is compared whole, which leaves the events with code 211.
            m_filters[0]->setText(QStringLiteral("211"));
            m_sets->filterEvents(0, QStringLiteral("211"));
        }
    });
    for (QLineEdit* e : m_filters)
        e->setVisible(!fixedEvent);
    m_events->setDataSet(&m_sets->events());
    m_signers->setDataSet(&m_sets->signers());
    m_copies->setDataSet(&m_sets->copies());
    m_signerNav->setDataSet(&m_sets->signers());
    m_copyNav->setDataSet(&m_sets->copies());
}

namespace
{
// Lets the user choose a row of source and stores its id in the key field of the current row of
// rows. Nothing happens when rows is closed or the grid does not allow editing, whether it is
// read-only or has no edit triggers.
void pickInto(QWidget* parent, DataGrid* grid, DataSet& rows, DataSet& source,
              const QString& display, const QStringList& names, const QStringList& captions,
              const QString& key)
{
    if (!rows.isActive() || grid->isReadOnly() || !(grid->editTriggers() != 0)) return;
    TFarsiSearchDLG dlg(parent);
    dlg.ShowWithColumns(&source, display, QStringLiteral("id"), names, captions);
    // An empty key or "0" means that nothing was chosen, and the row stays as it was.
    if (dlg.SelectedKey.isEmpty() || dlg.SelectedKey == QLatin1String("0")) return;
    grid->guarded([&] {
        // A row already being edited or inserted takes the pick. Otherwise the current row is
        // changed, and a new one is started only when the set is empty, so adding a further signer
        // begins with the navigator's insert. The row is left in edit and is not posted here.
        if (!rows.isEditing()) {
            if (rows.isEmpty())
                rows.append();
            else
                rows.edit();
        }
        rows.set(key, dlg.SelectedKey.toLongLong());
    });
}
} // namespace

void TFrmresponsiblesEvent::pickOfficial()
{
    // The officials set was loaded for the session's region, so the dialog offers no one from
    // another region.
    pickInto(
        this, m_signers, m_sets->signers(), m_sets->officials(), QStringLiteral("responsible_name"),
        {QStringLiteral("id"), QStringLiteral("responsible_name"), QStringLiteral("post_name")},
        {QStringLiteral("كد"), QStringLiteral("نام و نام خانوادگي"), QStringLiteral("پست")},
        QStringLiteral("responsible_id"));
}

void TFrmresponsiblesEvent::pickCopy()
{
    pickInto(this, m_copies, m_sets->copies(), m_sets->recipients(), QStringLiteral("name"),
             {QStringLiteral("id"), QStringLiteral("name")},
             {QStringLiteral("كد"), QStringLiteral("رونوشت")}, QStringLiteral("version_id"));
}

} // namespace letters
