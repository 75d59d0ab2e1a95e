#include "site_catalog.h"

#include "site_schema.h"

namespace site
{

QString provinceTableName(int stateId)
{
    return QStringLiteral("b_org_details%1").arg(stateId);
}

const SiteCatalog& siteCatalog()
{
    static const SiteCatalog catalog = [] {
        SiteCatalog c = SiteCatalog::fromStatements(siteUpgradeStatements());
        // A province's statistics table (b_org_details and the province's number) has the
        // columns of b_org_details; it is made when the province's data arrives.
        if (const CatalogTable* base = c.table(QStringLiteral("b_org_details"))) {
            const QStringList columns = base->columns;
            const QStringList types = base->types;
            for (int state = 1; state <= kProvinceTables; ++state)
                c.add({provinceTableName(state), columns, false, {}, types});
        }
        return c;
    }();
    return catalog;
}

} // namespace site
