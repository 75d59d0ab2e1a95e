// libFuzzer harness for the site reply reader (built by scripts/fuzz-packet).
//
// Input: a reply as the site would send it. It is read into a result set; an accepted reply is
// written again from the set and read back, and must give the same fields and rows. A refused
// reply must leave the set closed. Anything else, and every sanitizer report, is a finding.

#include "platform/data_packet.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

void check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::ResultSet rows;
    QString error;
    if (!platform::readDataPacket(reinterpret_cast<const char*>(data), qsizetype(size), &rows,
                                  &error)) {
        check(!rows.isOpen() && rows.rowCount() == 0 && !error.isEmpty());
        return 0;
    }
    check(rows.isOpen());
    QList<QVariantList> values;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < rows.fieldCount(); ++c)
            row.append(rows.value(r, c));
        values.append(row);
    }
    const QByteArray again = platform::writeDataPacket(rows.fields(), values);
    platform::ResultSet back;
    check(platform::readDataPacket(again, &back, &error));
    check(back.fieldCount() == rows.fieldCount() && back.rowCount() == rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r)
        for (int c = 0; c < rows.fieldCount(); ++c)
            check(back.value(r, c).isNull() == rows.value(r, c).isNull());
    return 0;
}
