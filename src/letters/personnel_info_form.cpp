/*
 * Builds a tabbed, right-to-left dialog and fills it from one PersonnelInfo. The constructor lays
 * out four pages, mostly from the static tables at the top, and registers the edits by name.
 * LoadPersonnelInfo then reads the person in f_cod behind a progress bar and passes the result to
 * showInfo, which replaces the old contents and ends with fillPeriods. What ties layout and data
 * together is the names: they must agree with the personnel columns, or with a lookup column plus
 * the suffix _name.
 */
#include "letters/personnel_info_form.h"

#include "db/connection.h"
#include "db/values.h"
#include "platform/jalali.h"
#include "widgets/persian_dialogs.h"
#include "widgets/window_fit.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace letters
{

namespace
{

using Fields = QList<QPair<QString, QString>>;

// A name ending in _name is filled from the lookup of the column before the suffix, so f_jnc_name
// shows what was found for f_jnc. The other names are read straight from the personnel row. Fields
// stand two to a line in this order.
const Fields kIdentity = {{"f_cod", "شماره پرسنلي"},
                          {"f_nam", "نام"},
                          {"f_fam", "نام خانوادگي"},
                          {"f_fat", "نام پدر"},
                          {"f_shm", "شماره ملي"},
                          {"f_shn", "شماره شناسنامه"},
                          {"f_bdt", "تاريخ تولد"},
                          {"f_jnc_name", "جنسيت"},
                          {"f_tah_name", "تاهل"},
                          {"f_isa_name", "وضعيت  ايثارگر"},
                          {"f_nbe_name", "نسبت  باايثارگر"},
                          {"f_jan", "درصد جانبازي"},
                          {"f_mna_name", "منطقه  خدمتي"},
                          {"f_par", "شماره پرونده"},
                          {"f_sss_name", "سري شناسنامه"},
                          {"f_din_name", "دين"},
                          {"f_shb_name", "شهر تولد"},
                          {"f_osb_name", "استان  تولد"},
                          {"f_wif_name", "شغل  همسر"},
                          {"f_mil_name", "نظام  وظيفه"},
                          {"f_adr", "نشاني"},
                          {"f_pcd", "كد پستي"},
                          {"f_tel", "تلفن"},
                          {"f_mob", "تلفن همراه"},
                          {"f_ems", "شماره مستخدم"},
                          {"f_bim", "شماره بيمه"}};

// A new _name entry here stays blank unless personnelLookups has its column. f_sdc appears in this
// list and in kBackground, so it has an edit on two pages.
const Fields kJob = {{"f_emt_name", "نوع استخدام"},
                     {"f_tyb_name", "نوع استخدام بدو ورود"},
                     {"f_vsh_name", "وضعيت  استخدام"},
                     {"f_vah_name", "وضعيت  حقوقي"},
                     {"f_ras_name", "رسته"},
                     {"f_rgm_name", "رشته  شغلي"},
                     {"f_pma_name", "عنوان  پست"},
                     {"f_unm_name", "نام واحد"},
                     {"f_vsz_name", "نام دستگاه"},
                     {"f_osk_name", "استان  خدمت"},
                     {"f_sdc", "سنوات خدمت"},
                     {"f_ppo_name", "پست پيشنهادي"},
                     {"f_brk_name", "مقطع پيشنهادي ابلاغ"},
                     {"f_vmk_name", "وضعيت  مسکن"},
                     {"f_mng_type_name", "نوع مديريت"},
                     {"maghamid_name", "مقام"}};

// Here f_ksr and f_hsg are shown as amounts and f_dhb as a Jalali date; isAmountColumn and
// isDateColumn decide that by name.
const Fields kBackground = {{"f_sdc", "سنوات خدمت"},
                            {"f_hes", "شاغل"},
                            {"f_mnm_name", "منطقه  مبدامامور"},
                            {"f_mne_name", "منطقه  مقصدمامور"},
                            {"f_mta_name", "منطقه  مبداءانتقالي"},
                            {"f_mba_name", "منطقه  مقصدانتقالي"},
                            {"f_grb", "گروه بدو ورود"},
                            {"f_pab", "پايه بدو ورود"},
                            {"f_nhb", "شماره اولين حكم"},
                            {"f_dhb", "تاريخ اولين حكم"},
                            {"f_k50", "كارآموزي تا سال 50 (ماه)"},
                            {"f_k63", "كارآموزي تا سال 63 (ماه)"},
                            {"f_ka63", "كارآموزي از سال 63 (ماه)"},
                            {"f_ksr", "كسورات"},
                            {"f_bgr", "بيمه غير رسمي (ماه)"},
                            {"f_sar", "خدمت سربازي (ماه)"},
                            {"f_hsg", "حقوق سالهاي قبل"},
                            {"f_emz", "امتياز تشويقي"}};

// One index runs through this array, kRankSources and the visible array in showInfo, so the three
// must keep the same order and length. The captions are also the keys of m_rank and have to stay
// distinct.
const char16_t* const kRankCaptions[] = {u"مرتبه همترازي", u"پايه همترازي", u"گروه", u"طبقه",
                                         u"پايه",          u"مرتبه",        u"درجه"};
// What each rank control shows, in the order of the captions: the name a lookup found for the
// column, or the column's own value.
struct RankSource {
    const char* column;
    bool lookup;
};
// f_grp is used twice: its raw value under the third caption and its looked-up name under the
// sixth. rankVisibility does not show these two together.
const RankSource kRankSources[] = {{"f_hat", true},    {"f_phm", false}, {"f_grp", false},
                                   {"f_class", false}, {"f_ctb", true},  {"f_grp", true},
                                   {"f_tag", true}};

// The period boxes: column, caption, whole unit, part unit, months (else years).
struct PeriodBox {
    // Also the stem of the object names of the two boxes, with _whole and _part added.
    const char* column;
    const char16_t* caption;
    bool months;
};
// The flag decides how a fraction reads: 2.5 in f_razmande is 2 months and 15 days, while 2.5 in
// f_jangi is 2 years and 6 months.
const PeriodBox kPeriods[] = {{"f_razmande", u"مدت رزمندگي", true},
                              {"f_esarat", u"مدت اسارت", true},
                              {"f_jangi", u"خدمت در مناطق جنگ زده", false},
                              {"f_sarzmn", u"مدت تصدي مشاغل سرپرستي", false},
                              {"f_modzmn", u"مدت تصدي مشاغل مديريتي", false}};

// Date columns of the personnel tables, shown as Jalali text.
bool isDateColumn(const QString& name)
{
    // A date column that is not listed here is shown as its raw text.
    static const QStringList dates = {
        QStringLiteral("f_bdt"),     QStringLiteral("f_sak"),     QStringLiteral("f_g"),
        QStringLiteral("f_h"),       QStringLiteral("f_i"),       QStringLiteral("f_dat"),
        QStringLiteral("rule_date"), QStringLiteral("exec_date"), QStringLiteral("f_a"),
        QStringLiteral("f_b"),       QStringLiteral("f_dhb")};
    return dates.contains(name, Qt::CaseInsensitive);
}

// Sums of money of the personnel row, shown grouped by three.
bool isAmountColumn(const QString& name)
{
    // Covers the single fields only; the amount column of the statement grid is handled in fill.
    return name.compare(QLatin1String("f_ksr"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("f_hsg"), Qt::CaseInsensitive) == 0;
}

// Null is caught before the conversion, so an empty date stays blank.
QString shown(const QVariant& v, bool date)
{
    if (v.isNull()) return {};
    return date ? DateTimeToJalali(db::toDate(v)) : v.toString();
}

QString shownColumn(const QVariant& v, const QString& name)
{
    return isAmountColumn(name) ? formatAmount(v) : shown(v, isDateColumn(name));
}

// The titles fix the number of columns, so the column list later given to fill must have the same
// length and order. The grid starts without rows.
QTableWidget* table(QWidget* parent, const QStringList& titles)
{
    auto* t = new QTableWidget(0, int(titles.size()), parent);
    t->setHorizontalHeaderLabels(titles);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setStretchLastSection(true);
    // a page scrolls rather than squeeze a grid below a few rows
    foundation::keepRowsShown(t);
    return t;
}

// Replaces the whole grid: the row count follows the result and each cell gets a new item, so
// nothing of an earlier person remains. A column the result lacks leaves blank cells.
void fill(QTableWidget* t, const db::Rows& rows, const QStringList& columns)
{
    t->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            const int i = rows.columnIndex(columns.at(c));
            QString text;
            // Two columns are told by name before the general case: amount is grouped by three,
            // and f_tash becomes the word for encouragement when it is not 0 and for punishment
            // when it is.
            if (i >= 0 && columns.at(c) == QLatin1String("amount"))
                text = formatAmount(rows.value(r, i));
            else if (i >= 0 && columns.at(c) == QLatin1String("f_tash"))
                text = rows.value(r, i).toInt() ? QStringLiteral("تشويق") : QStringLiteral("تنبيه");
            else if (i >= 0)
                text = shown(rows.value(r, i), isDateColumn(columns.at(c)));
            // The table takes ownership of the item and deletes the one it replaces.
            t->setItem(r, c, new QTableWidgetItem(text));
        }
}

} // namespace

// Creates the widgets without reading anything from the database; the fields stay blank until
// showInfo runs.
TFrmPersonnelInfo_tovra::TFrmPersonnelInfo_tovra(db::Connection& a, QWidget* parent)
    : QDialog(parent), m_a(a)
{
    setObjectName(QStringLiteral("FrmPersonnelInfo_tovra"));
    setWindowTitle(QStringLiteral("جزييات پرسنل"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing only hides the dialog, so its creator can still use the object afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* l = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    l->addWidget(m_pages, 1);

    // identity, photo and education
    auto* main = new QWidget(m_pages);
    auto* ml = new QGridLayout(main);
    ml->addWidget(page(kIdentity), 0, 0);
    m_photo = new QLabel(main);
    m_photo->setObjectName(QStringLiteral("ImgPhoto"));
    m_photo->setFixedSize(120, 150);
    m_photo->setFrameShape(QFrame::Box);
    m_photo->setAlignment(Qt::AlignCenter);
    ml->addWidget(m_photo, 0, 1, Qt::AlignTop);
    m_education = table(main, {QStringLiteral("رديف"), QStringLiteral("مدرک تحصيلي"),
                               QStringLiteral("رشته تحصيلي"), QStringLiteral("تاريخ اخذ مدرک")});
    ml->addWidget(m_education, 1, 0, 1, 2);
    // The order of the addTab calls gives the page numbers that editOn takes: 0 for this page, 1
    // for employment, 2 for the records and 3 for the background.
    m_pages->addTab(foundation::scrolledPage(main), QStringLiteral("اطلاعات اصلي"));

    // employment, ranks and periods
    auto* job = new QWidget(m_pages);
    auto* jl = new QVBoxLayout(job);
    jl->addWidget(page(kJob));
    auto* ranks = new QHBoxLayout;
    for (const char16_t* c : kRankCaptions) {
        auto* caption = new QLabel(QString::fromUtf16(c), job);
        auto* value = new QLineEdit(job);
        value->setReadOnly(true);
        value->setMaximumWidth(90);
        ranks->addWidget(caption);
        ranks->addWidget(value);
        // Caption first, value second: rankShown looks at the first widget, while rankText and
        // showInfo take the one at index 1.
        m_rank.insert(QString::fromUtf16(c), {caption, value});
    }
    ranks->addStretch();
    jl->addLayout(ranks);
    auto* periods = new QGridLayout;
    int row = 0;
    // the boxes take digits only; what is typed is never saved
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (const PeriodBox& p : kPeriods) {
        periods->addWidget(new QLabel(QString::fromUtf16(p.caption), job), row, 0);
        const QString column = QLatin1String(p.column);
        const QStringList units = p.months
                                      ? QStringList{QStringLiteral("ماه"), QStringLiteral("روز")}
                                      : QStringList{QStringLiteral("سال"), QStringLiteral("ماه")};
        for (int i = 0; i < 2; ++i) {
            auto* box = new QLineEdit(job);
            box->setObjectName(column +
                               (i == 0 ? QStringLiteral("_whole") : QStringLiteral("_part")));
            // One validator, owned by the dialog, serves all ten boxes.
            box->setValidator(digits);
            box->setMaximumWidth(50);
            // The caption is in column 0, the boxes are in columns 1 and 3 and their unit words in
            // columns 2 and 4.
            periods->addWidget(box, row, 1 + i * 2);
            periods->addWidget(new QLabel(units.at(i), job), row, 2 + i * 2);
            // The boxes go into m_edits but not into m_columns. The plain column fill in showInfo
            // therefore passes them by, and fillPeriods sets them.
            m_edits.insert(box->objectName(), box);
        }
        ++row;
    }
    // Column 5 is empty and takes the spare width, which keeps the boxes close to their unit
    // words.
    periods->setColumnStretch(5, 1);
    jl->addLayout(periods);
    jl->addWidget(new QLabel(QStringLiteral("آخرين حكم"), job));
    m_statement = table(job, {QStringLiteral("شماره حكم"), QStringLiteral("تاريخ حكم"),
                              QStringLiteral("تاريخ اجرا"), QStringLiteral("نوع حكم"),
                              QStringLiteral("عنوان قلم"), QStringLiteral("مبلغ")});
    m_statement->setObjectName(QStringLiteral("GrdStatement"));
    jl->addWidget(m_statement, 1);
    auto* sumLine = new QHBoxLayout;
    sumLine->addWidget(new QLabel(QStringLiteral("جمع اقلام حكم :"), job));
    m_statementSum = new QLabel(job);
    m_statementSum->setObjectName(QStringLiteral("LblStatementSum"));
    sumLine->addWidget(m_statementSum);
    sumLine->addStretch();
    jl->addLayout(sumLine);
    jl->addWidget(new QLabel(QStringLiteral("وظايف"), job));
    m_duties =
        table(job, {QStringLiteral("پست"), QStringLiteral("از تاريخ"), QStringLiteral("شماره نامه"),
                    QStringLiteral("تا تاريخ"), QStringLiteral("محل انجام وظيفه"),
                    QStringLiteral("ساعت در هفته"), QStringLiteral("توضيحات")});
    m_duties->setObjectName(QStringLiteral("GrdDuties"));
    jl->addWidget(m_duties, 1);
    m_pages->addTab(foundation::scrolledPage(job), QStringLiteral("اطلاعات شغلي و احكام"));

    // service history
    auto* records = new QWidget(m_pages);
    auto* rl = new QVBoxLayout(records);
    m_history = table(records,
                      {QStringLiteral("از تاريخ"), QStringLiteral("تا تاريخ"),
                       QStringLiteral("شماره حكم"), QStringLiteral("تاريخ حكم"),
                       QStringLiteral("وضعيت استخدام"), QStringLiteral("وضعيت"),
                       QStringLiteral("پست"), QStringLiteral("محل خدمت"), QStringLiteral("استان")});
    rl->addWidget(m_history);
    rl->addWidget(new QLabel(QStringLiteral("تشويقات و تنبيهات"), records));
    m_abets = table(records, {QStringLiteral("تاريخ"), QStringLiteral("شرح"),
                              QStringLiteral("مقام صادر كننده"), QStringLiteral("پست مقام"),
                              QStringLiteral("نوع"), QStringLiteral("امتياز"),
                              QStringLiteral("شماره نامه")});
    m_abets->setObjectName(QStringLiteral("GrdAbets"));
    rl->addWidget(m_abets);
    m_pages->addTab(foundation::scrolledPage(records), QStringLiteral("سوابق"));

    // background
    m_pages->addTab(foundation::scrolledPage(page(kBackground)), QStringLiteral("پيشينه "));

    auto* exit = new QPushButton(QStringLiteral("خروج"), this);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    l->addWidget(exit, 0, Qt::AlignLeft);
    resize(980, 700);
    foundation::fitOnScreen(this);
}

// Makes a grid of read-only edits, two fields to a line: field 5 goes to row 2, its caption in
// column 2 and its edit in column 3. The widget starts under the dialog, and a layout it is added
// to moves it under that layout's own widget.
QWidget* TFrmPersonnelInfo_tovra::page(const QList<QPair<QString, QString>>& fields)
{
    auto* w = new QWidget(this);
    auto* g = new QGridLayout(w);
    int i = 0;
    for (const auto& [name, caption] : fields) {
        auto* value = new QLineEdit(w);
        value->setObjectName(name);
        value->setReadOnly(true);
        g->addWidget(new QLabel(caption, w), i / 2, (i % 2) * 2);
        g->addWidget(value, i / 2, (i % 2) * 2 + 1);
        // For a repeated column m_edits keeps the first edit, while m_columns records both. As the
        // employment page is built before the background page, edit gives the f_sdc box of the
        // former.
        if (!m_edits.contains(name)) m_edits.insert(name, value);
        m_columns.insert(name, value);
        ++i;
    }
    return w;
}

// Finds the period boxes as well, under names such as f_esarat_whole. An unknown name gives null.
QLineEdit* TFrmPersonnelInfo_tovra::edit(const QString& name) const
{
    return m_edits.value(name);
}

// Tells apart the edits of a column that stands on several pages, such as f_sdc on pages 1 and 3,
// by asking which one lies inside the given page. A page number out of range or a column not on
// that page gives null.
QLineEdit* TFrmPersonnelInfo_tovra::editOn(int page, const QString& name) const
{
    const QWidget* shown = m_pages->widget(page);
    for (QLineEdit* e : m_columns.values(name))
        if (shown && shown->isAncestorOf(e)) return e;
    return nullptr;
}

// isHidden reports what showInfo set on the caption itself, so the answer holds even while the
// dialog is closed or another tab is in front; isVisible would be false then.
bool TFrmPersonnelInfo_tovra::rankShown(const QString& caption) const
{
    const QList<QWidget*> w = m_rank.value(caption);
    return !w.isEmpty() && !w.first()->isHidden();
}

// For an unknown caption the list is empty, value(1) gives null, and the result is an empty
// string.
QString TFrmPersonnelInfo_tovra::rankText(const QString& caption) const
{
    const auto* value = qobject_cast<QLineEdit*>(m_rank.value(caption).value(1));
    return value ? value->text() : QString();
}

// Uses f_cod as it stands at the call, so it must be set beforehand. If the read throws, showInfo
// is not reached and the previous contents stay on screen.
void TFrmPersonnelInfo_tovra::LoadPersonnelInfo()
{
    QProgressBar* progress = CreateWaitProgress(40, this);
    PersonnelInfo info;
    try {
        info = loadPersonnelInfo(m_a, f_cod, [progress] {
            if (progress) progress->setValue(progress->value() + 1);
        });
    } catch (const std::exception& e) {
        // Both ways out close the progress bar; here it goes before the message appears.
        CloseWaitProgress(progress);
        ShowMessageWithDetails(QStringLiteral("خواندن اطلاعات پرسنل ممکن نشد"),
                               QString::fromUtf8(e.what()));
        return;
    }
    CloseWaitProgress(progress);
    showInfo(info);
}

// Draws everything from info, including the case of no person: the fields stay cleared, the grids
// follow their own row sets and the rank controls are those of type 0.
void TFrmPersonnelInfo_tovra::showInfo(const PersonnelInfo& info)
{
    // fillPeriods works from this copy, so it has to be stored before the call at the end.
    m_info = info;
    // Both hashes need clearing: only m_edits holds the period boxes, and only m_columns holds the
    // second f_sdc edit.
    for (QLineEdit* e : std::as_const(m_edits))
        e->clear();
    for (QLineEdit* e : std::as_const(m_columns))
        e->clear();
    m_photo->clear();
    const bool any = !info.person.isEmpty();
    if (any) {
        // a column shown on two pages is filled on both
        for (auto it = m_columns.begin(); it != m_columns.end(); ++it) {
            const int c = info.person.columnIndex(it.key());
            if (c >= 0) it.value()->setText(shownColumn(info.person.value(0, c), it.key()));
        }
        // A name found for f_osk goes to the edits called f_osk_name. Names without such an edit,
        // like that of f_hat, match nothing here and appear in the rank controls below.
        for (auto it = info.names.begin(); it != info.names.end(); ++it)
            for (QLineEdit* e : m_columns.values(it.key() + QStringLiteral("_name")))
                e->setText(it.value());
        // Stands in when the lookup of f_jnc gave no name: 1 and 2 have fixed words, and another
        // code leaves the field blank.
        const int sex = info.person[0][QStringLiteral("f_jnc")].toInt();
        for (QLineEdit* sexName : m_columns.values(QStringLiteral("f_jnc_name")))
            if (sexName->text().isEmpty())
                sexName->setText(sex == 1   ? QStringLiteral("مرد")
                                 : sex == 2 ? QStringLiteral("زن")
                                            : QString());
    }
    QImage picture;
    // Bytes that do not decode as JPEG leave the label cleared. The picture keeps its proportions
    // inside the 120 by 150 frame, so a square one is drawn 120 by 120.
    if (!info.photo.isEmpty() && picture.loadFromData(info.photo, "JPEG"))
        m_photo->setPixmap(QPixmap::fromImage(picture).scaled(m_photo->size(), Qt::KeepAspectRatio,
                                                              Qt::SmoothTransformation));
    fill(m_education, info.education,
         {QStringLiteral("inx"), QStringLiteral("degree_name"), QStringLiteral("field_name"),
          QStringLiteral("f_sak")});
    fill(m_history, info.history,
         {QStringLiteral("f_g"), QStringLiteral("f_h"), QStringLiteral("f_j"),
          QStringLiteral("f_i"), QStringLiteral("f_evn_name"), QStringLiteral("f_vaz_name"),
          QStringLiteral("f_c_name"), QStringLiteral("f_d_name"), QStringLiteral("f_e_name")});
    // Without a person, or with a null f_emt, the type is 0 and the controls of the unranked types
    // are shown.
    const RankVisibility v =
        rankVisibility(any ? info.person[0][QStringLiteral("f_emt")].toInt() : 0);
    const bool visible[] = {v.alignerRank, v.alignerGrade, v.group, v.floor,
                            v.grade,       v.rank,         v.degree};
    for (int i = 0; i < 7; ++i) {
        const QList<QWidget*> controls = m_rank.value(QString::fromUtf16(kRankCaptions[i]));
        // The caption and its value are shown or hidden together.
        for (QWidget* w : controls)
            w->setVisible(visible[i]);
        auto* value = qobject_cast<QLineEdit*>(controls.value(1));
        if (!value) continue;
        const QString column = QLatin1String(kRankSources[i].column);
        const int c = any ? info.person.columnIndex(column) : -1;
        // The text is set for hidden controls too, so rankText does not depend on visibility. A
        // lookup that found nothing gives blank text, with no fall back to the raw code.
        value->setText(kRankSources[i].lookup ? info.names.value(column)
                       : c >= 0               ? shown(info.person.value(0, c), false)
                                              : QString());
    }
    fill(m_statement, info.statement,
         {QStringLiteral("rule_no"), QStringLiteral("rule_date"), QStringLiteral("exec_date"),
          QStringLiteral("statement_type_name"), QStringLiteral("item_name"),
          QStringLiteral("amount")});
    // A null sum, as when there is no statement, gives a blank label and not 0.
    m_statementSum->setText(formatAmount(info.statementSum));
    fill(m_duties, info.duties,
         {QStringLiteral("f_c_name"), QStringLiteral("f_a"), QStringLiteral("f_k"),
          QStringLiteral("f_b"), QStringLiteral("f_d"), QStringLiteral("f_e"),
          QStringLiteral("f_f")});
    fill(m_abets, info.abets,
         {QStringLiteral("f_dat"), QStringLiteral("f_d"), QStringLiteral("f_mag"),
          QStringLiteral("f_pst"), QStringLiteral("f_tash"), QStringLiteral("f_l"),
          QStringLiteral("f_g")});
    fillPeriods();
}

// Relies on showInfo having stored m_info and cleared the boxes. A missing or null column leaves
// its two boxes blank, which differs from a stored 0, shown as 0 and 0.
void TFrmPersonnelInfo_tovra::fillPeriods()
{
    if (m_info.person.isEmpty()) return;
    for (const PeriodBox& p : kPeriods) {
        const QString column = QLatin1String(p.column);
        const int c = m_info.person.columnIndex(column);
        if (c < 0 || m_info.person.value(0, c).isNull()) continue;
        const double value = m_info.person.value(0, c).toDouble();
        // With 3.25 in f_sarzmn the boxes get 3 years and 0.25 * 12 = 3 months.
        const PeriodSplit s = p.months ? monthsAndDays(value) : yearsAndMonths(value);
        // The two names must be spelled as the constructor built them, since the edit found is
        // used directly.
        m_edits.value(column + QStringLiteral("_whole"))->setText(QString::number(s.whole));
        m_edits.value(column + QStringLiteral("_part"))->setText(QString::number(s.part));
    }
}

} // namespace letters
