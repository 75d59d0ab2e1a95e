#pragma once

#include <functional>

class QString;

namespace db
{
class Connection;
}

namespace foundation
{
struct Session;
}

namespace letters
{

// A notice of the main window (its tray balloon, or its own notice line): title and text.
using Notice = std::function<void(const QString& title, const QString& text)>;

// "کپي ابلاغهاي امسال به سال بعد": asks, asks again when the region has next-year letters,
// then replaces them by copies of this year's and says how many headers were copied and which
// could not be.
void copyToNextYearCommand(db::Connection& a, const foundation::Session& session,
                           const Notice& notice);

// "حذف ساماندهي سال بعد": asks, counts, asks again and deletes the region's next-year letters.
void deleteNextYearCommand(db::Connection& a, const foundation::Session& session,
                           const Notice& notice);

} // namespace letters
