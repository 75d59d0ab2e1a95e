/*
 * Fills a table of function pointers from the shared library on first use and hands the same table
 * to later callers. Loading is all or nothing: one missing symbol counts as failure.
 */
#include "platform/xlsx_library.h"

#include "platform/on_demand_library.h"
#include "platform/xlsx_writer.h"

// The member name doubles as the symbol name, and the macro needs lib and l in scope.
#define RZ_RESOLVE(name) resolveSymbol(lib, #name, &l.name)

namespace platform::xlsx
{

namespace
{

const Library* load()
{
    void* lib = openLibrary("libxlsxwriter.so.4");
    if (!lib) return nullptr;
    static Library l;
    const bool ok = RZ_RESOLVE(workbook_new) && RZ_RESOLVE(workbook_new_opt) &&
                    RZ_RESOLVE(workbook_add_worksheet) && RZ_RESOLVE(workbook_add_format) &&
                    RZ_RESOLVE(workbook_close) && RZ_RESOLVE(format_set_bold) &&
                    RZ_RESOLVE(format_set_num_format) && RZ_RESOLVE(worksheet_right_to_left) &&
                    RZ_RESOLVE(worksheet_set_column) && RZ_RESOLVE(worksheet_write_string) &&
                    RZ_RESOLVE(worksheet_write_number) && RZ_RESOLVE(worksheet_write_boolean) &&
                    RZ_RESOLVE(worksheet_write_datetime) && RZ_RESOLVE(lxw_strerror);
    return ok ? &l : nullptr;
}

} // namespace

const Library& lxw()
{
    // Runs load() once; a failure is remembered too, so later calls throw without another try.
    static const Library* const loaded = load();
    if (!loaded)
        throw XlsxError(QStringLiteral("کتابخانه نوشتن فايل اکسل (libxlsxwriter) بار نشد"));
    return *loaded;
}

} // namespace platform::xlsx

#undef RZ_RESOLVE
