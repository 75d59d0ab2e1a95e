#pragma once

#include "need/diagram/graph_stream.h"

#include <QColor>

namespace diagram
{

class TGraphObject;

// The holder component of one object: its published properties in the binary component form
// (a "TPF0" header, the holder's class name, an empty name, the property list, two end bytes).
// `classType` is empty in the binary diagram stream and names the class in the text form.
QByteArray writeHolder(const TGraphObject& o, const QByteArray& classType = {});
// Reads a holder into an object that is being loaded and returns the id it had in the stream.
// Throws stream::StreamError on a malformed holder, an unknown property or a value out of range.
int readHolder(stream::Reader& r, TGraphObject& o);
// The textual component form of a holder's bytes ("object ... end"), decimal point forced.
QByteArray holderAsText(const QByteArray& binary);

// Largest coordinate magnitude a stream may carry; anything beyond is not a diagram.
constexpr int kMaxStreamCoordinate = 1000000;

// Colour of the stream: a named colour identifier or the packed 0x00BBGGRR integer; system
// colours (0x80000000 | index) are known by index.
QByteArray colorIdent(const QColor& c); // empty when the colour has no name
QColor colorFromValue(const stream::Value& v);

} // namespace diagram
