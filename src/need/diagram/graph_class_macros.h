/*
 * Defines, for one diagram class, a function-local static record and a virtual that returns that
 * same record for an object whose exact type is not known. Each record holds the address of its
 * base's record, so building one first builds the chain above it, whatever order the source files
 * are initialized in. There is one record per class, so its address identifies the class, and the
 * registration code compares those addresses.
 */
#pragma once

// Definitions behind RZ_GRAPH_CLASS: the class record and the virtual that returns it.
#define RZ_DEFINE_GRAPH_CLASS(Cls, Base, IsLink)                                                   \
    const TGraphClass& Cls::staticClass()                                                          \
    {                                                                                              \
        static const TGraphClass c{#Cls, &Base::staticClass(), IsLink,                             \
                                   [](TDiagram* d) -> TGraphObject* { return new Cls(d); }};       \
        return c;                                                                                  \
    }                                                                                              \
    const TGraphClass& Cls::graphClass() const                                                     \
    {                                                                                              \
        return staticClass();                                                                      \
    }

// For classes that must not be created by name. The creator is null, which TDiagram::CreateObject
// checks for and answers with null; it also lets an abstract class have a record, since no new
// expression is compiled.
#define RZ_DEFINE_BASE_GRAPH_CLASS(Cls, Base, IsLink)                                              \
    const TGraphClass& Cls::staticClass()                                                          \
    {                                                                                              \
        static const TGraphClass c{#Cls, &Base::staticClass(), IsLink, nullptr};                   \
        return c;                                                                                  \
    }                                                                                              \
    const TGraphClass& Cls::graphClass() const                                                     \
    {                                                                                              \
        return staticClass();                                                                      \
    }
