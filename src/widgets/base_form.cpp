/*
 * Applies the access rights of the signed-in user to a dialog each time it is shown, by walking
 * its whole tree of child objects. Buttons are judged one by one by their own unit, while grids
 * and navigators share the data rights of the form's Tag. In a registration run the same walk
 * first records the units in the database, and a timer started in the constructor closes the form.
 * Tag, the unit tags and the arguments must therefore be set before the form shows.
 */
#include "widgets/base_form.h"

#include "core/data_set_model.h"
#include "core/session.h"
#include "core/session_guard.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace foundation
{

namespace
{
constexpr char UnitProperty[] = "Tag";

// Swallows the keys of the refused row actions before the grid sees them.
class GridKeyGuard : public QObject
{
public:
    explicit GridKeyGuard(QObject* parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("gridKeyGuard"));
    }
    bool insertAllowed = true;
    bool deleteAllowed = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only the key press is swallowed; the ShortcutOverride gets false and goes on to the
            // grid, as it merely asks whether the key is wanted.
            if (key->key() == Qt::Key_Insert && !insertAllowed)
                return event->type() == QEvent::KeyPress;
            if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier) &&
                !deleteAllowed)
                return event->type() == QEvent::KeyPress;
        }
        return QObject::eventFilter(watched, event);
    }
};

bool isSecurableButton(const QObject* o)
{
    return qobject_cast<const QPushButton*>(o) || qobject_cast<const QToolButton*>(o);
}
} // namespace

void setUnitTag(QObject* object, int unit)
{
    object->setProperty(UnitProperty, unit);
}

int unitTag(const QObject* object)
{
    // An object that was never tagged has no such property; the invalid QVariant converts to 0,
    // which means not secured.
    return object->property(UnitProperty).toInt();
}

TBaseForm::TBaseForm(db::Connection& a, const Session& s, QWidget* parent)
    : QDialog(parent), Timer1(new QTimer(this)), arguments(QCoreApplication::arguments()), m_a(a),
      m_s(s)
{
    setLayoutDirection(Qt::RightToLeft);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        // The arguments are read when the timer fires, so a list replaced after construction still
        // decides.
        if (isInsertDbRun(arguments)) close();
    });
    Timer1->start();
}

void TBaseForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TBaseForm::FormShow()
{
    if (isInsertDbRun(arguments)) registerUnits();
    applyRights();
}

void TBaseForm::registerUnits()
{
    for (QObject* o : findChildren<QObject*>()) {
        if (isSecurableButton(o)) {
            const int unit = unitTag(o);
            if (unit > 0) {
                const QString caption = qobject_cast<QAbstractButton*>(o)->text();
                registerUnit(m_a, {Tag, unit, caption});
            }
        } else if (qobject_cast<DataNavigator*>(o)) {
            for (const UnitRegistration& u : dataRightUnits(Tag))
                registerUnit(m_a, u);
        }
    }
}

void TBaseForm::applyRights()
{
    if (Tag > 0)
        setWriteUnits(this, {Tag + AddRightOffset, Tag + EditRightOffset, Tag + DeleteRightOffset});
    bool known = false;
    DataRights rights;
    // Reads the data rights at the first grid or navigator that needs them and reuses them for the
    // rest, so a form with neither makes no such call.
    const auto formRights = [&] {
        if (!known) rights = dataRights(m_a, m_s, Tag);
        known = true;
        return rights;
    };
    for (QObject* o : findChildren<QObject*>()) {
        if (isSecurableButton(o)) {
            const int unit = unitTag(o);
            if (unit > 0 && !HasAccess(m_a, m_s, unit)) static_cast<QWidget*>(o)->hide();
        } else if (auto* grid = qobject_cast<DataGrid*>(o)) {
            if (unitTag(grid) > 0) applyGridRights(grid, formRights());
        } else if (auto* navigator = qobject_cast<DataNavigator*>(o)) {
            applyNavigatorRights(navigator, formRights());
        }
    }
}

void applyGridRights(DataGrid* grid, const DataRights& rights)
{
    GridKeyGuard* guard = nullptr;
    // Rights are applied at every show, so an existing guard is looked up and updated instead of
    // stacking a second filter. The class has no Q_OBJECT, hence the search by object name and the
    // dynamic_cast.
    for (QObject* child : grid->children())
        if (child->objectName() == QStringLiteral("gridKeyGuard"))
            guard = dynamic_cast<GridKeyGuard*>(child);
    if (!guard) {
        guard = new GridKeyGuard(grid);
        grid->installEventFilter(guard);
    }
    guard->insertAllowed = rights.insert;
    guard->deleteAllowed = rights.remove;
    // Rights are only taken away here: a later call with the edit right does not bring the edit
    // triggers back.
    if (!rights.edit) {
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        if (grid->dataModel()) grid->dataModel()->setReadOnly(true);
    }
}

void applyNavigatorRights(DataNavigator* navigator, const DataRights& rights)
{
    if (!rights.insert) navigator->button(DataNavigator::Insert)->hide();
    if (!rights.edit) navigator->button(DataNavigator::Edit)->hide();
    if (!rights.remove) navigator->button(DataNavigator::Delete)->hide();
}

} // namespace foundation
