/*
 * Keeps a unit's property lists: they are loaded per type into m_properties, ticked there, and
 * written back for the types marked in m_changed. loadProperties has to run before ticking, since
 * setPropertyChecked ignores a type that has no list. Saving doesn't reset the marks; loading
 * does.
 */
#include "core/session.h"
#include "db/connection.h"
#include "orgs/org_register.h"

namespace orgs
{

const QStringList& propertyTypes()
{
    static const QStringList types = {QStringLiteral("section"), QStringLiteral("organ"),
                                      QStringLiteral("nobat"), QStringLiteral("sex")};
    return types;
}

// Any type other than the first three gets the last caption, an unknown one included.
QString propertyCaption(const QString& type)
{
    if (type == QLatin1String("section")) return QStringLiteral("دوره تحصيلي");
    if (type == QLatin1String("organ")) return QStringLiteral("نوع مرکز");
    if (type == QLatin1String("nobat")) return QStringLiteral("نوبت");
    return QStringLiteral("جنسيت");
}

// ---- property lists ----

void OrgRegister::loadProperties()
{
    m_properties.clear();
    m_changed.clear();
    if (!hasUnit()) return;
    for (const QString& type : propertyTypes())
        m_properties.insert(type, server::unitPropertyItems(m_a, unitId(), type));
}

// The reference points into m_properties, so it must not be kept across loadProperties. An unknown
// type gives a shared empty list.
const QList<server::PropertyItem>& OrgRegister::properties(const QString& type) const
{
    static const QList<server::PropertyItem> none;
    auto it = m_properties.constFind(type);
    return it == m_properties.constEnd() ? none : *it;
}

// index is the position in the list, not the item's id. Ticking and unticking again leaves the
// type marked as changed.
void OrgRegister::setPropertyChecked(const QString& type, int index, bool checked)
{
    auto it = m_properties.find(type);
    if (it == m_properties.end() || index < 0 || index >= it->size()) return;
    if ((*it)[index].checked == checked) return;
    (*it)[index].checked = checked;
    m_changed.insert(type, true);
}

bool OrgRegister::anyPropertyChanged() const
{
    for (bool changed : m_changed)
        if (changed) return true;
    return false;
}

bool OrgRegister::listsEditable() const
{
    return m_s.UserCode == QLatin1String("manager") || m_s.UserCode == QLatin1String("admin");
}

// Passes the full set of ticked ids for each changed type, an empty set if none is ticked. A type
// added to propertyTypes must be added here too, or its changes are not written.
void OrgRegister::SaveUnitProperties(qint64 unitId)
{
    for (const QString& type : {QStringLiteral("section"), QStringLiteral("organ"),
                                QStringLiteral("sex"), QStringLiteral("nobat")}) {
        if (!m_changed.value(type)) continue;
        QList<int> ids;
        for (const server::PropertyItem& item : m_properties.value(type))
            if (item.checked) ids << item.id;
        server::writeUnitPropertyList(m_a, unitId, type, ids);
    }
}

// Asks through the connection rather than m_properties, so an unsaved tick doesn't count.
bool OrgRegister::agricultural()
{
    return hasUnit() && server::unitPropertyIds(m_a, unitId(), QStringLiteral("organ"))
                            .contains(server::kAgriculturalOrgan);
}

} // namespace orgs
