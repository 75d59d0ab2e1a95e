// Building the need charts of one unit: the non-teaching chart of 300 slots over four levels of
// its class chart (build, arrange, link) and the teaching chart of a 200-row group with its
// pies, beside bare SQL that reads the same rows and parents in one statement each and adds
// the same boxes and links to a diagram. Ratios are the bare time over the program's (higher
// is faster).
#include "bench_timing.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_node.h"
#include "need/diagram/graph_nodes.h"
#include "need/need_chart_build.h"
#include "need/need_min_form.h"
#include "need/need_teaching_form.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data_letters.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <cstdio>
#include <string>

namespace
{

// Seeds one school with a four-level class chart and a large teaching group, opens the two need
// forms on it and times their chart building. The bare functions then read the forms' own tables,
// named by tableName(), and draw equivalent boxes into a separate diagram. They use the same
// layout and text helpers from the need module, so the difference lies in how rows are read and
// how the forms drive the diagram. The program's chart is built before its bare counterpart.
constexpr qint64 kUnit = 900001;
// The four levels use ids 9000 to 9003, for the train group as well as for its post.
constexpr int kFirstGroup = 9000;

// Expects a fresh database, since the ids are fixed and a second call would insert them again.
void seed(db::Connection& a, int slotCount, int rows)
{
    server::ensureLetterLookups(a);
    const auto exec = [&](const char* sql, const QVariantList& v = {}) {
        a.exec(QLatin1String(sql), v);
    };
    // Removes the two parameters first, so that just one THISYEAR value remains, matching the year
    // id 6 used throughout.
    exec("DELETE FROM al_parameters WHERE paramname IN ('THISYEAR', 'CHECKSIGNIFICATION')");
    exec("INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISYEAR', '6')");
    exec("INSERT INTO p_states (id, name) VALUES (1, 'استان يك')");
    exec("INSERT INTO b_regions (code, name, state_id) VALUES (1301, 'ناحيه يك', 1)");
    exec("INSERT INTO al_education_years (id, name, item_id) VALUES (6, '1405-1406', 1405)");
    exec("INSERT INTO b_orgs (id, name, region_id, state_id, section_id) VALUES (?, 'دبيرستان', "
         "1301, 1, 2)",
         {kUnit});
    exec("INSERT INTO b_classifies (id, name, region_id, state_id, section_id, orgsqltext) VALUES "
         "(900, 'دبيرستانها', 1301, 1, 2, 'O.section_id = 2')");
    // Four levels, each group under the one before; a tenth, a quarter, and the rest split.
    const int counts[] = {slotCount / 10, slotCount / 4,
                          slotCount - slotCount / 10 - slotCount / 4 - (slotCount * 3) / 10,
                          (slotCount * 3) / 10};
    // Each group has the previous one as its parent, and the top level has -1. The chart is
    // therefore a single chain of groups, with many slots at each level.
    for (int level = 0; level < 4; ++level) {
        const int group = kFirstGroup + level;
        exec("INSERT INTO al_train_groups (id, name) VALUES (?, ?)",
             {group, QStringLiteral("گروه %1").arg(level + 1)});
        exec("INSERT INTO al_organ_posts (id, name, train_group_id, is_regional) VALUES (?, ?, ?, "
             "0)",
             {group, QStringLiteral("پست سطح %1").arg(level + 1), group});
        exec("INSERT INTO al_train_groups_chart (Parent_TrainGroupsID, Child_TrainGroupsID, "
             "classifies_id) "
             "VALUES (?, ?, 900)",
             {level == 0 ? -1 : group - 1, group});
        exec("INSERT INTO b_need (region_id, org_id, post_id, train_group_id, year_id, grp, hours, "
             "cnt) "
             "VALUES (1301, ?, ?, ?, 6, 1, 36, ?)",
             {kUnit, group, group, counts[level]});
    }
    // The teaching need has no post, and its hours equal the sum of the detail rows below: 200
    // rows of 4 hours make 800.
    exec(
        "INSERT INTO b_need (region_id, org_id, post_id, train_group_id, year_id, grp, hours, cnt) "
        "VALUES (1301, ?, NULL, 2, 6, 1, ?, 0)",
        {kUnit, rows * 4});
    exec("INSERT INTO p_master_1 (f_cod, f_nam, f_fam, f_mna, f_jnc) VALUES (9001, 'علي', 'احمدي', "
         "1301, 1)");
    // One letter of one person carries all the detail rows.
    exec("INSERT INTO b_significations_head (id, personnel_id, year_id, region_id, state_id, "
         "isconfirmed) "
         "VALUES (900001, 9001, 6, 1301, 1, 0)");
    // The range contains the criterion date 1405/08/01, which is 2026-10-23, so the rows are in
    // force on that day.
    const QDate from(2026, 9, 23), to(2027, 9, 22);
    // Odd rows are confirmed and even ones are not, so 200 rows give 100 of each.
    for (int i = 0; i < rows; ++i)
        exec("INSERT INTO b_significations_detail (id, hid, org_id, post_id, train_field_id, "
             "train_group_id, train_type_id, hours, start_date, end_date, status_in_tovra, "
             "isconfirmed) "
             "VALUES (?, 900001, ?, 1, 201, 2, 1, 4, ?, ?, 1, ?)",
             {900000 + i, kUnit, from, to, i % 2});
}

// The same boxes and links from bare reads: the slots and the parents in one statement each.
void bareOrgChart(db::Connection& a, diagram::TDiagram& d, const QString& table)
{
    // The table name cannot be a bound parameter, so it is put into the text. The order by RecID
    // fixes which row belongs to which box below.
    const db::Rows slotRows =
        a.query(QStringLiteral("SELECT RecID, Postid, PostName, PersonId, PersonName, "
                               "TrainGroupId, Hours FROM %1 ORDER BY RecID")
                    .arg(table));
    const db::Rows chart =
        a.query(QStringLiteral("SELECT Child_TrainGroupsID, Parent_TrainGroupsID FROM "
                               "al_train_groups_chart WHERE classifies_id = 900"));
    // Maps each child group to its parent; if a child appeared twice, the later row would win.
    QHash<int, int> parents;
    for (const QVariantList& v : chart.values)
        parents.insert(v.at(0).toInt(), v.at(1).toInt());
    // One entry per slot, not per distinct group, so a group id repeats as often as it has slots.
    QVector<int> groups;
    for (const QVariantList& v : slotRows.values)
        groups << v.at(5).toInt();
    QVector<need::ChartBox> boxes = need::createOrgChart(groups, parents);
    // Sets the positions, so it has to run before any bounds are read.
    need::arrangeOrgChart(boxes);
    // Both bare charts share one diagram, and clearing it keeps earlier boxes from piling up.
    d.ClearGraph();
    d.BeginUpdate();
    // Kept in box order, because the links below name their ends by index into this list.
    QVector<diagram::TGraphNode*> nodes;
    for (int i = 0; i < boxes.size(); ++i) {
        const QRect r = boxes[i].bounds;
        diagram::TGraphNode* n =
            d.AddNode(diagram::GraphRect::fromSize(r.left(), r.top(), r.width(), r.height()),
                      diagram::TRoundRectangularNode::staticClass());
        // Relies on box i standing for slot row i.
        const QVariantList& v = slotRows.values.at(i);
        n->SetText(need::chartBoxText(v.at(2).toString(), v.at(4).toString(), v.at(6).toString()));
        n->SetFont(need::chartBoxFont());
        n->Tag = v.at(0).toInt();
        n->GroupID = v.at(5).toInt();
        nodes << n;
    }
    // Links come last because both end nodes must already exist.
    for (const auto& [from, to] : need::orgChartLinks(boxes, parents))
        d.AddLink(nodes[from], nodes[to], diagram::TChartLink::staticClass());
    d.EndUpdate();
}

// Reads just group 2 and lays the boxes out from the row count alone. No links are added, and the
// pies are drawn only on the program's side.
void bareTeachingChart(db::Connection& a, diagram::TDiagram& d, const QString& table)
{
    const db::Rows rows =
        a.query(QStringLiteral("SELECT RecID, PostName, PersonName, Hours FROM %1 WHERE "
                               "TrainGroupId = 2 ORDER BY RecID")
                    .arg(table));
    const QVector<need::ChartBox> boxes = need::teachingChart(int(rows.size()));
    d.ClearGraph();
    d.BeginUpdate();
    for (int i = 0; i < boxes.size(); ++i) {
        const QRect r = boxes[i].bounds;
        diagram::TGraphNode* n =
            d.AddNode(diagram::GraphRect::fromSize(r.left(), r.top(), r.width(), r.height()),
                      diagram::TRoundRectangularNode::staticClass());
        const QVariantList& v = rows.values.at(i);
        n->SetText(need::chartBoxText(v.at(1).toString(), v.at(2).toString(), v.at(3).toString()));
        n->SetFont(need::chartBoxFont());
        n->Tag = v.at(0).toInt();
    }
    d.EndUpdate();
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is only the default: a platform set by the caller is kept. It must be settled
    // before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerProcedures();
    const int slotCount = argc > 1 ? atoi(argv[1]) : 300;
    const int rows = argc > 2 ? atoi(argv[2]) : 200;
    rztest::forEachBackend(false, [&](rztest::Backend backend,
                                      const rztest::TestDatabase& database) {
        auto a = database.connect();
        seed(*a, slotCount, rows);
        foundation::Session s;
        s.RegionId = 1301;
        s.YearId = 6;
        s.YearNumber = 1405;
        s.UserId = 1;
        // A borrowed pointer: the connection outlives the session and both forms, which are
        // declared after it.
        s.a = a.get();
        need::NeedFormArgs args;
        args.orgId = kUnit;
        args.orgName = QStringLiteral("دبيرستان");
        args.yearId = 6;
        args.criterionDate = QStringLiteral("1405/08/01");
        need::TFrmRecSignOrgMin min(*a, s, args, {});
        need::TFrmRecSignOrgNonMin teaching(*a, s, args, {});
        // Moves the form to the same group that the bare query selects, so both sides draw the
        // same rows.
        teaching.groups()->locate(QStringLiteral("traingroupId"), 2);
        diagram::TDiagram bareDiagram;

        const double orgProgram = bench::seconds([&] { min.RebuildChart(); });
        const double orgBare =
            bench::seconds([&] { bareOrgChart(*a, bareDiagram, min.tableName()); });
        const int boxes =
            min.Diagram()->ObjectCount(&diagram::TRoundRectangularNode::staticClass());
        const int links = min.Diagram()->ObjectCount(&diagram::TChartLink::staticClass());
        // Both calls count towards the program's time, the boxes as well as the pies.
        const double teachProgram = bench::seconds([&] {
            teaching.CreateChart();
            teaching.FillPieGraph();
        });
        const double teachBare =
            bench::seconds([&] { bareTeachingChart(*a, bareDiagram, teaching.tableName()); });
        const int teachBoxes =
            teaching.Diagram()->ObjectCount(&diagram::TRoundRectangularNode::staticClass());

        const std::string name = rztest::backendName(backend);
        std::printf(
            "%-10s non-teaching chart (%d boxes, %d links): %.4f s; bare %.4f s; ratio %.3f\n",
            name.c_str(), boxes, links, orgProgram, orgBare, orgBare / orgProgram);
        std::printf("%-10s teaching chart with pies (%d boxes): %.4f s; bare %.4f s; ratio %.3f\n",
                    name.c_str(), teachBoxes, teachProgram, teachBare, teachBare / teachProgram);
        // Divides the summed times instead of averaging the two ratios, so the slower chart weighs
        // more: bare 0.01 and 0.03 s beside 0.02 and 0.04 s give 0.667, while the average of 0.5
        // and 0.75 would be 0.625.
        std::printf(
            "chart-ratio %s %d %.3f (baseline: slots and parents read in one statement each, "
            "the same boxes and links added to a diagram)\n",
            name.c_str(), boxes + teachBoxes, (orgBare + teachBare) / (orgProgram + teachProgram));
    });
    return 0;
}
