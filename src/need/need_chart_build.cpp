/*
 * Supplies the parts from which a chart page is put together: the parent of each group from the
 * database, an empty diagram with the page's settings, and one node per laid-out box. The
 * positions come ready in a ChartBox; here they are only applied and joined with the text and ids
 * of a data set row. chartNodes later finds the boxes by the node class that addChartNode gives
 * them, so the two must name the same class.
 */
#include "need/need_chart_build.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "need/diagram/diagram.h"
#include "need/diagram/diagram_fonts.h"
#include "need/diagram/graph_node.h"
#include "need/diagram/graph_nodes.h"

namespace need
{

using namespace diagram;

ChartParents readChartParents(db::Connection& a, qint64 orgId, const QDate& day)
{
    const db::ProcResult r = a.call(QStringLiteral("GetClassifyID"),
                                    {{"@OrgId", orgId}, {"@CurrentDate", day}, {"@Result", 0}});
    // A null result becomes class 0 in the query below.
    const QVariant cls = r.output(QStringLiteral("@Result"));
    ChartParents parents;
    const db::Rows rows =
        a.query(QStringLiteral("SELECT Child_TrainGroupsID, Parent_TrainGroupsID "
                               "FROM al_train_groups_chart WHERE classifies_id = ?"),
                {cls.isNull() ? 0 : cls.toInt()});
    for (int i = 0; i < rows.size(); ++i) {
        const int child = rows.value(i, 0).toInt();
        // The first row of a child wins and later ones are ignored. The query sets no order, so
        // which parent comes first is up to the database. A null parent is stored as -1.
        if (!parents.contains(child))
            parents.insert(child, rows.value(i, 1).isNull() ? -1 : rows.value(i, 1).toInt());
    }
    return parents;
}

QFont chartBoxFont()
{
    return diagramFont(QStringLiteral("Tahoma"), 9);
}

TDiagram* makeChartDiagram(QWidget* parent)
{
    auto* d = new TDiagram(parent);
    d->setObjectName(QStringLiteral("Diagram"));
    d->SetColor(colorFromBGR(15720401));
    d->SetShowGrid(false);
    d->SetZoomMax(1000);
    // Runs for whatever object is inserted, without looking at its kind. It has to be set before
    // the first box is added, or that box would miss it.
    d->OnObjectInsert = [](TDiagram*, TGraphObject* o) { o->SetHasShadow(false); };
    return d;
}

TGraphNode* addChartNode(TDiagram* d, const ChartBox& box, const DataSet& set, int row,
                         qint64 orgId)
{
    // Only a starting rectangle for AddNode; the real bounds replace it in the next step.
    const GraphRect first(10, 1, 230, 20);
    TGraphNode* node = d->AddNode(first, TRoundRectangularNode::staticClass());
    node->SetBoundsRect(GraphRect::fromSize(box.bounds.left(), box.bounds.top(), box.bounds.width(),
                                            box.bounds.height()));
    const auto v = [&](const char* f) { return set.value(row, set.fieldIndex(QLatin1String(f))); };
    const auto text = [&](const char* f) {
        const QVariant x = v(f);
        // A null field becomes an empty string before it reaches chartBoxText.
        return x.isNull() ? QString() : x.toString();
    };
    node->SetParentFont(false);
    node->SetFont(chartBoxFont());
    node->SetFontColor(Qt::blue);
    node->SetText(chartBoxText(text("PostName"), text("PersonName"), text("Hours")));
    node->OrgID = int(orgId);
    node->GroupID = v("TrainGroupId").toInt();
    node->PostID = v("Postid").toInt();
    node->PersonnelID = int(v("PersonId").toLongLong());
    node->Tag = v("RecID").toInt();
    // These come from the layout and are not the `row` parameter, which is the record's index in
    // the data set.
    node->Row = box.row;
    node->Col = box.col;
    node->ColMax = box.colMax;
    return node;
}

QVector<TGraphNode*> chartNodes(const TDiagram* d)
{
    QVector<TGraphNode*> nodes;
    for (TGraphObject* o : d->ObjectList.items())
        if (o->is<TRoundRectangularNode>()) nodes << static_cast<TGraphNode*>(o);
    return nodes;
}

} // namespace need
