/*
 * Keeps the lists of node and link classes, and an index from class name to class record, in one
 * shared registry. The lookups put the standard classes in first, so callers need no set-up call;
 * CreateObject goes through FindClass and then calls the record's creator. Registering a class
 * does not bring in the standard set, so a class registered before the first lookup stands ahead
 * of the standard ones in its list.
 */
#include "need/diagram/diagram.h"
#include "need/diagram/graph_links.h"
#include "need/diagram/graph_nodes.h"

#include <QHash>

namespace diagram
{

namespace
{

// Holds plain pointers to records owned elsewhere, so a registered record must live as long as the
// registry, as the function-local statics behind staticClass() do.
struct Registries {
    QVector<const TGraphClass*> nodes, links;
    QHash<QString, const TGraphClass*> byName;
};

Registries& registries()
{
    // Built on first use, so classes can be registered even from static initializers in other
    // source files.
    static Registries r;
    return r;
}

void registerName(const TGraphClass& cls)
{
    // A second record with the same name replaces the first here, while both stay in the lists.
    registries().byName.insert(cls.className(), &cls);
}

void registerStandardClasses()
{
    // The initializer of a static runs once, also when threads race. It calls the two Register
    // functions, so these must not call registerStandardClasses themselves: that would enter the
    // initialization again while it is still running.
    static const bool done = [] {
        for (const TGraphClass* c : {&TActivityNode::staticClass(),
                                     &TCylinderNode::staticClass(),
                                     &TCubeNode::staticClass(),
                                     &TGroupNode::staticClass(),
                                     &TTextNode::staticClass(),
                                     &TStartPointNode::staticClass(),
                                     &TEndPointNode::staticClass(),
                                     &TActorNode::staticClass(),
                                     &TNoteNode::staticClass(),
                                     &TDocumentNode::staticClass(),
                                     &TParallelogramNode::staticClass(),
                                     &TProcessNode::staticClass(),
                                     &TClassNode::staticClass(),
                                     &TRectangularNode::staticClass(),
                                     &TRoundRectangularNode::staticClass(),
                                     &TEllipticNode::staticClass(),
                                     &TTriangularNode::staticClass(),
                                     &TRhomboidalNode::staticClass(),
                                     &TPentagonalNode::staticClass(),
                                     &TArrowTopNode::staticClass(),
                                     &TArrowLeftNode::staticClass(),
                                     &TArrowRightNode::staticClass(),
                                     &TArrowBottomNode::staticClass(),
                                     &TPipeNode::staticClass(),
                                     &TInOutNode::staticClass(),
                                     &TLinkPointNode::staticClass()})
            TDiagram::RegisterNodeClass(*c);
        for (const TGraphClass* c : {&TGraphLink::staticClass(), &TgraphAngledLink::staticClass(),
                                     &TGraphClassLink::staticClass(), &TChartLink::staticClass(),
                                     &TgraphMultiLink::staticClass(), &TgraphNewLink::staticClass(),
                                     &TPipelink::staticClass()})
            TDiagram::RegisterLinkClass(*c);
        // Known to the name lookup though not offered in the registries.
        registerName(TPointNode::staticClass());
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

void TDiagram::RegisterNodeClass(const TGraphClass& cls)
{
    auto& r = registries();
    // Duplicates are recognized by the address of the record, not by name; a repeat changes
    // nothing.
    if (r.nodes.contains(&cls)) return;
    r.nodes.append(&cls);
    registerName(cls);
}

void TDiagram::RegisterLinkClass(const TGraphClass& cls)
{
    auto& r = registries();
    if (r.links.contains(&cls)) return;
    r.links.append(&cls);
    registerName(cls);
}

const QVector<const TGraphClass*>& TDiagram::NodeClasses()
{
    registerStandardClasses();
    // This is the live list, so a later registration shows up in it and may invalidate iterators a
    // caller holds.
    return registries().nodes;
}

const QVector<const TGraphClass*>& TDiagram::LinkClasses()
{
    registerStandardClasses();
    return registries().links;
}

const TGraphClass* TDiagram::FindClass(const QString& name)
{
    registerStandardClasses();
    return registries().byName.value(name, nullptr);
}

TGraphObject* TDiagram::CreateObject(const QString& className)
{
    const TGraphClass* cls = FindClass(className);
    // Null comes back both for an unknown name and for a class whose record has no creator.
    return cls && cls->create ? cls->create(this) : nullptr;
}

} // namespace diagram
