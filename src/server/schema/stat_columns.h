/*
 * Pairs each statistic column of a unit with its Persian title in one constant array, so that code
 * working on these columns can loop over a single list.
 */
#pragma once

namespace server
{

// The statistic columns of b_org_details, in table order, with their Persian titles.
struct StatColumn {
    // Has to equal the column name in the database letter for letter, the double underscore of
    // before_second__sum_count included.
    const char16_t* name;
    const char16_t* title;
};

// Being inline, the array is one object shared by all sources that include it. The order of
// entries follows the table, so a new column goes in at its table position.
inline constexpr StatColumn kStatColumns[] = {
    {u"class_count", u"تعداد كلاس"},
    {u"boyclass_count", u"كلاس پسرانه"},
    {u"girlclass_count", u"كلاس دخترانه"},
    {u"coeducationalclass_count", u"كلاس مختلط"},
    {u"sumclass_count", u"جمع كلاسها"},
    {u"boystudent_count", u"دانش آموز پسر"},
    {u"girlstudent_count", u"دانش آموز دختر"},
    {u"sumstudent_count", u"جمع دانش آموزان"},
    {u"student_count", u"تعداد دانش آموز"},
    {u"internalstudent_count", u"دانش آموز بومي"},
    {u"externalstudent_count", u"دانش آموز غيربومي"},
    {u"yesteryearfirst_count", u"پارسال نوبت اول"},
    {u"yesteryeasecond_count", u"پارسال نوبت دوم"},
    {u"refusedboy_count", u"مردودي پسر"},
    {u"refusedgirl_count", u"مردودي دختر"},
    {u"firsteducatedboy_count", u"فارغ التحصيل پسر"},
    {u"firsteducatedgirl_count", u"فارغ التحصيل دختر"},
    {u"aban_count", u"آمار آبان"},
    {u"educated_count", u"فارغ التحصيلان"},
    {u"before_first_count", u"قبل از نوبت اول"},
    {u"before_second_count", u"قبل از نوبت دوم"},
    {u"before_second__sum_count", u"جمع قبل از نوبت دوم"},
    {u"pd_applied", u"متقاضيان"},
    {u"pd_accepted", u"پذيرفته شدگان"},
    {u"pd_refused", u"رد شدگان"},
    {u"pd_sum", u"جمع متقاضيان"},
    {u"daneshjoo", u"دانشجو"},
    {u"moteahed", u"متعهد خدمت"},
};

} // namespace server
