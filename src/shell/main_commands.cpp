/*
 * Holds the main window's command set and its layout as constant tables, and answers lookups by
 * name. Commands are rows stating what runs before a form opens, which form class opens and how;
 * sections and drop-downs refer to those rows by name alone. A reader walks a section, takes each
 * item's name to findCommand or findDropDown, and resolves a drop-down's own names through
 * findCommand again. The three tables are built on first use and then stay unchanged, so
 * references and pointers into them remain valid. The compiler doesn't check the names: a misspelt
 * one shows up only as a null lookup result.
 */
#include "shell/main_commands.h"

namespace shell
{

namespace
{
using K = OpenKind;
// Short names for the four step bits that recur in the table. A row ORs them into one mask, so
// ActRecSignByOrg with Y | C | W | R asks for all four, while ActCheckSigns with Y | C | R leaves
// out the send-window gate. The mask carries no order: R | Y equals Y | R, and the sequence is up
// to the code that reads it. Each bit must be distinct for this to work. In this table, a row that
// sets W also sets C.
constexpr unsigned Y = YearGuard, C = SendWindowCheck, W = SendWindowGate, R = RefreshIndicator;

// Returns one row per command, using designated initialisers: they must follow the declaration
// order of CommandDef, and a field left out takes its default. The name is the key and must be
// unique. The tag can't serve as one, since ActSignification and ActYearLetters both have 20. Tag
// and unit are separate values too: ActRepBalance has tag 0 and unit 158. Rows sharing a form
// class differ by param, as the exam commands do with 0 to 3. A row without a form, such as
// ActCopyToNextYear, can't be enabled by registering one; it needs a handler through
// MainActions::setHandler.
std::vector<CommandDef> buildCommands()
{
    // clang-format off
    return {
        // Actions offered on the ribbon, its drop-downs or a shortcut.
        {.name = "ActUsersRoles", .caption = u"كاربران و نقشها", .tag = 11, .unit = 11,
         .open = K::One, .form = "TFrmusersroles", .maximised = true},
        {.name = "ActChangePass", .caption = u"تغيير كلمه عبور", .tag = 14, .unit = 14,
         .open = K::Modal, .form = "TFrmChangePassword"},
        {.name = "act_karbaran", .caption = u"کاربران فعال", .tag = 70, .unit = 70,
         .open = K::Modal, .form = "TfrmOnlineUser"},
        {.name = "ActSecurityUnits", .caption = u"عناصر دسترسي", .tag = -100, .unit = 12,
         .open = K::One, .form = "TFrmSecurityUnits", .maximised = true},
        {.name = "ActRolesUnits", .caption = u"دسترسي نقشها", .tag = 13, .unit = 13, .open = K::One,
         .form = "TFrmRolesUnits", .param = 1, .maximised = true},
        {.name = "ActGeneratePass", .caption = u"ايجاد کلمه رمز تصادفي واحدهاي سازماني", .tag = 26,
         .unit = 26, .open = K::Modal, .form = "TGeneratePassword"},
        {.name = "ActSignsHoursMgmt", .caption = u"مديريت قوانين ساعات ابلاغ", .tag = 103,
         .open = K::One, .form = "TFrmSignHoursMgmt", .lock = true},
        {.name = "ActSignSqlRules", .caption = u"مديريت قوانين ويرايشي ابلاغ", .tag = 102,
         .open = K::One, .form = "TFrmSignSqlRuleMgmt", .lock = true},
        {.name = "ActSignRuleMgmtUnit", .caption = u"مديريت قوانين ابلاغ", .tag = 101,
         .open = K::One, .form = "TSignRuleMgmt", .lock = true, .maximised = true},
        {.name = "actSamandehiHours", .caption = u"قوانين ساماندهي", .tag = 100, .open = K::One,
         .form = "TFrmHoursHoursMgmt", .lock = true, .maximised = true},
        {.name = "ActPrintSigns", .caption = u"چاپ ابلاغهاي تاييد شده", .tag = 159, .unit = 159,
         .steps = R, .open = K::New, .form = "TFrmPrintSigns"},
        {.name = "ActRieciveHaghtadAllowed", .caption = u"دريافت غير موظف مجاز گروه ابلاغ 1و2",
         .tag = 0, .steps = Y},
        {.name = "ActSignTemplates", .caption = u"نمونه هاي ابلاغ", .tag = 24, .unit = 24,
         .open = K::New, .form = "TSignTemlates"},
        {.name = "NeedMorabiParvarezhi", .caption = u"اعلام نياز هاي اختياري منطقه", .tag = 0,
         .unit = 20, .open = K::One, .form = "TParvareshiMoavenToMorabi"},
        {.name = "ActSignWizard", .caption = u"صدور ابلاغ از روي نمونهها", .tag = 27, .group = 1,
         .unit = 27, .steps = WizardGate | R, .open = K::One, .form = "TFrmSignificationWizard2"},
        {.name = "ActRecSignByOrg", .caption = u"صدور ابلاغ بر مبناي واحد سازماني", .tag = 32,
         .group = 1, .unit = 32, .steps = Y | C | W | R, .open = K::One,
         .form = "TFrmSignByOrgLimit"},
        {.name = "ActCheckSigns", .caption = u"كنترل ابلاغهاي موجود", .tag = 21, .unit = 21,
         .steps = Y | C | R, .open = K::Modal, .form = "TFrmCheckSignsLimit"},
        {.name = "ActSignification", .caption = u"صدور ابلاغ", .tag = 20, .group = 1,
         .steps = Y | C | W, .open = K::One, .form = "TFrmSignification"},
        {.name = "ActFetchOrgDetails", .caption = u"دريافت آمار مدارس منطقه از سايت", .tag = 28,
         .group = 1, .unit = 28, .steps = Y | C | SiteSettingsTest, .open = K::Modal,
         .form = "TFrmGetOrgDetailsFromWeb"},
        {.name = "ActOrgs", .caption = u"واحدهاي سازماني", .tag = 16, .unit = 16, .steps = Y,
         .open = K::One, .form = "TOrgForm"},
        {.name = "ActReqNewOrg", .caption = u"درخواست واحد سازماني جديد", .tag = 806,
         .steps = Y | C | W, .open = K::Modal, .form = "TFrmRequestNewOrg"},
        {.name = "Act_Daryaft", .caption = u"دريافت اطلاعات واحدهاي سازماني جديد", .tag = 67,
         .unit = 67, .steps = Y, .open = K::One, .form = "TFrmupdateorg", .maximised = true},
        {.name = "ActReqDestroyedOrg", .caption = u"درخواست فعال سازي واحد منحله", .tag = 0},
        {.name = "ActRecieveMonhalOrgs", .caption = u"دريافت تاييد فعال سازي واحدهاي منحله",
         .tag = 0},
        {.name = "actForms600", .caption = u"مديريت فرمهاي آماري", .tag = -100, .unit = 15,
         .open = K::One, .form = "TDesignOrgForms"},
        {.name = "ActTables", .caption = u"همه جداول", .tag = -100, .group = 1, .unit = 2,
         .open = K::One, .form = "TFrmtables"},
        {.name = "act_rooneveshtEblagh", .caption = u"مقامهاي امضا کننده و رونوشتهاي ابلاغ",
         .tag = 36, .unit = 36, .open = K::One, .form = "TFrmresponsiblesEvent", .param = 36},
        {.name = "ActGrpManagement", .caption = u"مديريت گروه ابلاغ", .tag = 808, .steps = R,
         .open = K::Modal, .form = "TfrmGroupTrans"},
        {.name = "ActAllParameters", .caption = u"پارامترهاي سيستمي", .tag = 7, .unit = 7,
         .open = K::Modal, .form = "TfrmAllParameters"},
        {.name = "actLetterMng", .caption = u"مديريت شماره دبيرخانه", .tag = 0, .open = K::Modal,
         .form = "TFrmLetterNoMng"},
        {.name = "act_SendDataToSite", .caption = u"ارسال اطلاعات کلوپا به سايت", .tag = 803,
         .steps = Y | SendGate, .open = K::One, .form = "TFrmCheckValue"},
        {.name = "ActSiteTester", .caption = u"تست اتصال", .tag = 0, .open = K::Modal,
         .form = "TfrmSiteTester", .hint = u"تست اتصال"},
        {.name = "ActGetOffLineData", .caption = u"دريافت اطلاعات offline از فايل", .tag = 0,
         .open = K::New, .form = "TFrmGetOfflineData"},
        {.name = "act_RPG", .caption = u"گزارش ساز", .tag = 66, .unit = 66, .open = K::One,
         .form = "TfrmRPG", .param = 7, .shortcut = "F10", .maximised = true},
        {.name = "ActRepBalance", .caption = u"گزارش تراز", .tag = 0, .unit = 158, .steps = Y | R,
         .open = K::One, .form = "TFrmBalanceRep", .maximised = true},
        {.name = "ActRepOrgStatistic", .caption = u"آمار واحدهاي سازماني", .tag = 31, .unit = 31,
         .steps = R, .open = K::One, .form = "TFrmRepOrgStatistic"},
        {.name = "ActNonSignPersonnels",
         .caption = u"افرادي که ابلاغ ندارند و فرم يک حقوق آنها صادر نخواهد شد", .tag = 0,
         .open = K::New, .form = "TfrmNonSignPersonnel"},
        {.name = "ActListDeletedSigns", .caption = u"ليست ابلاغهاي حذف شده در سيستم", .tag = 147,
         .unit = 147, .open = K::One, .form = "TFrmListDeletedSigns"},
        {.name = "ActRepOrgNotHasDetails", .caption = u"ليست واحدهاي سازماني بدون آمار", .tag = 146,
         .unit = 146, .open = K::One, .form = "TFrmListOrgNotHasDetails"},
        {.name = "ActRepOrgHasDetails", .caption = u"ليست واحدهاي داراي اطلاعات در فرمهاي آماري",
         .tag = 44, .unit = 44, .open = K::One, .form = "TFrmListOrgHasDetails"},
        {.name = "actSQL1", .caption = u"actSQL1", .tag = 0, .steps = MaintenanceCode,
         .open = K::New, .form = "TSQLFrm", .shortcut = "Ctrl+Shift+F8", .maximised = true},

        // Actions offered only by the main menu or the side group bar.
        // Both act on the whole database of every region: the administrator's, on every surface.
        {.name = "ActBackup", .caption = u"پشتيبان گيري از پايگاه داده", .tag = -100, .unit = 909,
         .open = K::New, .form = "TBackupFrm"},
        {.name = "ActRestore", .caption = u"بازگرداندن پايگاه داده", .tag = -100, .unit = 908},
        {.name = "ActExport", .caption = u"خروج داده ها", .tag = 6, .unit = 6, .open = K::Modal,
         .form = "TExportFrm"},
        {.name = "ActImport", .caption = u"ورود داده ها", .tag = 5, .unit = 5, .open = K::Modal,
         .form = "TImportFrm"},
        {.name = "ActRepMngmt", .caption = u"مديريت گزارشات", .tag = 23, .unit = 23,
         .open = K::Modal, .form = "TReportDesignerFrm"},
        {.name = "ActRecievHaghtad_prs", .caption = u"دريافت اطلاعات پرسنل جهت حق التدريس",
         .tag = 807, .steps = Y, .open = K::New, .form = "TfrmReciveHaghTadris", .maximised = true},
        {.name = "ActListOrgSigns", .caption = u"ليست ابلاغهاي واحدهاي سازماني", .tag = 42,
         .unit = 42, .open = K::One, .form = "TFrmListOrgSigns", .maximised = true},
        {.name = "ActOrgsCapacityNorms", .caption = u"نرمهاي ظرفيت مدارس", .tag = -100, .unit = 33,
         .open = K::One, .form = "TFrmOrgCapacityNorms"},
        {.name = "ActOrgClassCapacity", .caption = u"اطلاعات آماري ظرفيت مدارس", .tag = 34,
         .unit = 34, .open = K::One, .form = "TFrmOrgsClassCapacity"},
        {.name = "aCTOUTSOURCES", .caption = u"خريد خدمات", .tag = 0, .steps = OutsourceGate,
         .open = K::New, .form = "TfrmOutSource", .maximised = true},
        {.name = "ActSignsNextYear", .caption = u"ساماندهي ابلاغ سال بعد", .tag = 802,
         .open = K::One, .form = "TFrmSignificationNextYear", .maximised = true},
        {.name = "ActCopyToNextYear", .caption = u"کپي ابلاغهاي امسال به سال بعد", .tag = 804},
        {.name = "ActPrintNextYear", .caption = u"چاپ ابلاغهاي ساماندهي", .tag = 805, .steps = R,
         .open = K::New, .form = "TFrmPrintSignsNextYear", .maximised = true},
        {.name = "ActDeleteSamandehi", .caption = u"حذف ساماندهي سال بعد", .tag = 801},
        {.name = "ActSamanStatus", .caption = u"وضعيت ساماندهي مدارس", .tag = 809, .open = K::One,
         .form = "TFrmSignificationNextYearView"},
        // The year letter table of a picked school year, under the letter right.
        {.name = "ActYearLetters", .caption = u"جدول ابلاغهاي سال", .tag = 20, .unit = 20,
         .steps = Y},

        // The layout and map editors and the sync-schema windows: on the menus of the admin and
        // update sections, shown to those who hold the access unit each command tests.
        {.name = "ActImportSchema", .caption = u"تعريف شماي ورود و خروج داده", .tag = 3,
         .group = 1, .unit = 3, .open = K::One, .form = "TImportSchemaFrm"},
        {.name = "ActImportMap", .caption = u"نگاشت ورود و خروج", .tag = 4, .group = 1,
         .unit = 4, .open = K::One, .form = "TimportMapFrm"},
        // No surface offers the region norms.
        {.name = "ActRegionNorms", .caption = u"مشخصات نرمهاي منطقهاي", .tag = -100, .unit = 19,
         .open = K::Modal, .form = "TshowTables"},
        {.name = "ActSyncSchemaRegion", .caption = u"شماي بروز رساني مناطق", .tag = 150,
         .unit = 150, .open = K::OneReplace, .form = "TFrmSyncSchema", .param = 3},
        {.name = "ActSyncSchemaSetad", .caption = u"شماي بروز رساني ستاد", .tag = 152, .unit = 152,
         .open = K::OneReplace, .form = "TFrmSyncSchema", .param = 1},
        {.name = "ActSyncSchemaState", .caption = u"شماي بروز رساني استانها", .tag = 151,
         .unit = 151, .open = K::OneReplace, .form = "TFrmSyncSchema", .param = 2},
        {.name = "ActSync", .caption = u"بروز رساني داده ها", .tag = 43, .unit = 43,
         .open = K::Modal, .form = "TFrmSyncData"},
        {.name = "ActSyncVersion", .caption = u"ساخت نسخه هاي تغييرات داده ها", .tag = 30,
         .unit = 30, .open = K::One, .form = "TFrmSyncVersions"},

        // Actions that no surface offers.
        {.name = "ActSystemTables", .caption = u"جداول سيستمي", .tag = -100},
        {.name = "actChangedPosts", .caption = u"تصويب پستهاي پرسنلي", .tag = 35},
        {.name = "ActSendUnits", .caption = u"ساخت فايل واحد سازماني unit.dat", .tag = 0},

        // Other commands of the window.
        {.name = "cmdReindex", .caption = u"بازسازي ايندکس ها", .secured = false,
         .menuCaption = u"بازسازي ايندكس هاي پايگاه داده"},
        {.name = "cmdLinkManager", .caption = u"مديريت اتصالات", .secured = false, .open = K::New,
         .form = "TFrmLinkManager"},
        {.name = "cmdStatusTransfer", .caption = u"آخرين وضعيت ارسال اطلاعات", .secured = false,
         .steps = Y, .open = K::One, .form = "TFrm_status_Transfer"},
        {.name = "cmdSendSurplus", .caption = u"ارسال اطلاعات مازاد موظف ورودي", .secured = false,
         .steps = C | W, .open = K::New, .form = "TFrmSendSignifications_Surplus"},
        {.name = "cmdReceiveSurplus", .caption = u"دريافت ابلاغ هاي موظف خروجي", .secured = false,
         .steps = C | W, .open = K::New, .form = "TFrmReceiveSignifications_Surplus"},
        {.name = "cmdExamPrimary", .caption = u"مقطع ابتدايي", .secured = false, .open = K::Modal,
         .form = "TfrmSendExams", .param = 0},
        {.name = "cmdExamGuidance", .caption = u"مقطع راهنمايي", .secured = false, .open = K::Modal,
         .form = "TfrmSendExams", .param = 1},
        {.name = "cmdExamSecondary", .caption = u"مقطع متوسطه", .secured = false, .open = K::Modal,
         .form = "TfrmSendExams", .param = 2},
        {.name = "cmdExamPreUniversity", .caption = u"مقطع پيش دانشگاهي", .secured = false,
         .open = K::Modal, .form = "TfrmSendExams", .param = 3},
        {.name = "cmdPayrollUnits", .caption = u" واحد سازماني unit.dat", .secured = false,
         .steps = C | W, .open = K::Modal, .form = "TfrmSendPayment", .param = 0},
        {.name = "cmdPayrollPosts", .caption = u" پست سازماني sazpost.dat", .secured = false,
         .steps = C | W, .open = K::Modal, .form = "TfrmSendPayment", .param = 1},
        {.name = "cmdPayrollMajors", .caption = u" رشته تحصيلي majr.dat", .secured = false,
         .steps = C | W, .open = K::Modal, .form = "TfrmSendPayment", .param = 2},
        {.name = "cmdPayrollFields", .caption = u" رشته شغلي rshth.dat", .secured = false,
         .steps = C | W, .open = K::Modal, .form = "TfrmSendPayment", .param = 3},
        {.name = "cmdCloseForm600", .caption = u"بستن فرم آماري واحد هاي سازماني در سايت كلوپا",
         .secured = false, .steps = Y | C | W | Form600Question, .open = K::One,
         .form = "TFrmStatus_Form600"},
        // The run deletes and rebuilds the region's need: the administrator's, on every surface.
        {.name = "cmdNeedCalc", .caption = u"محاسبه نياز", .tag = -100, .steps = Y | R,
         .builtin = Builtin::StepsOnly},
        {.name = "cmdLicenses", .caption = u"دريافت مجوزهاي صادره شده توسط كميته", .secured = false,
         .steps = PermitsTest, .open = K::Modal, .form = "TFrmGetLicenseFromWeb"},
        {.name = "cmdCreateTable", .caption = u"ساخت جدول", .secured = false, .open = K::New,
         .form = "TFrmCreateTable", .param = 2, .maximised = true},
        {.name = "cmdCascade", .caption = u"آبشاري", .secured = false, .builtin = Builtin::Cascade},
        {.name = "cmdTileVertical", .caption = u"کاشي عمودي", .secured = false,
         .builtin = Builtin::TileStacked},
        {.name = "cmdTileHorizontal", .caption = u"کاشي افقي", .secured = false,
         .builtin = Builtin::TileSideBySide},
        {.name = "cmdVersionHistory", .caption = u"تاريخچه تغييرات سيستمي", .secured = false,
         .open = K::New, .form = "TVersionInfo", .menuCaption = u"تاريخچه تغييرات سيستم"},
        {.name = "cmdAbout", .caption = u"درباره", .secured = false, .open = K::Modal,
         .form = "TfrmAbout"},
        {.name = "cmdExit", .caption = u"خروج", .secured = false, .builtin = Builtin::Exit},
    };
    // clang-format on
}

using I = SurfaceItem;

// A title entry with no command name, so readers must check the kind before using the name. Items
// form a flat list, and the bar an entry belongs to is given only by its position: moving a bar()
// call regroups the entries around it.
I bar(const char16_t* title)
{
    return {I::ToolBar, nullptr, title, 0};
}
// An entry for one command. The flags belong to this entry and not to the command, so a command
// listed in two sections, as ActSignSqlRules is under "rules" and "letters", can be shown
// differently in each. A text given here is stored with the entry and leaves the command's caption
// alone. Because text comes last, an entry that needs only a text must still pass its flags, as
// ActFetchOrgDetails does with 0.
I cmd(const char* name, unsigned flags = 0, const char16_t* text = nullptr)
{
    return {I::Command, name, text, flags};
}
// An entry for a whole drop-down, whose name is looked up with findDropDown rather than
// findCommand. Its text stays null because the DropDownDef carries the caption.
I drop(const char* name, unsigned flags = 0)
{
    return {I::DropDown, name, nullptr, flags};
}

// Returns the sections with their entries in display order. Every section except "nextYear" starts
// with a bar() entry, so its commands have a bar to belong to; "nextYear" has none and leaves its
// first three titles null, which readers of those titles must allow for. The same five next-year
// commands also form the "nextYear" drop-down used in "letters", so a command added to or removed
// from one list must be changed in the other to keep them alike.
std::vector<SurfaceSection> buildSections()
{
    // The values are positional: the name, four titles, the items, then up to three switches. A
    // switch can be left out only from the end, which is why "nextYear" writes two false values to
    // reach the third, while "update" and "reports" omit all three and take the defaults. The
    // titles are separate strings and may differ within a section, as in "update", whose first
    // title is spelt without the space the others have. Check each title on its own when renaming
    // a section.
    return {
        {"management",
         u"مديريت کلان",
         u"مديريت کلان",
         u"مديريت كلان",
         {bar(u"دسترسي کاربران"), cmd("ActUsersRoles"), cmd("ActChangePass"), cmd("act_karbaran"),
          cmd("ActSecurityUnits"), cmd("ActRolesUnits"), bar(u"مديريت"), cmd("ActGeneratePass"),
          cmd("ActBackup", RibbonHidden), cmd("ActRestore", MenuOnly)},
         false,
         true},
        {"rules",
         u"قوانين ساماندهي",
         u"قوانين ساماندهي",
         u"قوانين ساماندهي",
         {bar(u"موارد مرتبط به قوانين ساماندهي"), cmd("ActSignsHoursMgmt"), cmd("ActSignSqlRules"),
          cmd("ActSignRuleMgmtUnit"), cmd("actSamandehiHours")},
         true},
        {"letters",
         u"ابلاغ",
         u"ابلاغ",
         u"ابلاغ",
         {bar(u"مديريت ابلاغ"), cmd("ActPrintSigns"), cmd("ActRieciveHaghtadAllowed"),
          cmd("ActSignTemplates"), cmd("ActSignSqlRules"), cmd("NeedMorabiParvarezhi"),
          drop("surplus"), bar(u"صدور و کنترل ابلاغ"), cmd("ActSignWizard"), cmd("ActRecSignByOrg"),
          cmd("ActCheckSigns"), cmd("ActSignification"), cmd("ActListOrgSigns", MenuOnly),
          cmd("ActYearLetters", MenuOnly), cmd("aCTOUTSOURCES", MenuOnly),
          drop("nextYear", MenuOnly | SideBarHidden)},
         false,
         true},
        {"nextYear",
         nullptr,
         nullptr,
         u"ساماندهي سال بعد",
         {cmd("ActSignsNextYear"), cmd("ActCopyToNextYear"), cmd("ActPrintNextYear"),
          cmd("ActDeleteSamandehi"), cmd("ActSamanStatus")},
         false,
         false,
         true},
        {"statistics",
         u"آمار",
         u"آمار",
         u"آمار",
         {bar(u"مديريت آمار"), cmd("ActOrgsCapacityNorms", RibbonHidden),
          cmd("ActFetchOrgDetails", 0, u"دريافت آمار مراکز  منطقه از سايت"), cmd("ActOrgs"),
          bar(u"واحد سازماني"), cmd("ActReqNewOrg"),
          cmd("cmdCloseForm600", RibbonDisabled, u"بستن فرم آماري واحد هاي سازماني در سايت ورناس"),
          cmd("Act_Daryaft"), drop("destroyedOrgs"), cmd("ActOrgClassCapacity", MenuOnly)},
         false,
         true},
        {"admin",
         u"مديريت",
         u"مديريت",
         u"مديريت",
         {bar(u"مديريت آمار"), cmd("ActExport", RibbonDisabled), cmd("ActImport", RibbonDisabled),
          cmd("ActImportSchema", MenuOnly), cmd("ActImportMap", MenuOnly), cmd("ActRepMngmt"),
          cmd("actForms600"), cmd("ActTables"), bar(u"مديريت"), cmd("act_rooneveshtEblagh"),
          cmd("cmdNeedCalc", RibbonDisabled), cmd("ActGrpManagement"), cmd("ActAllParameters"),
          cmd("cmdLinkManager"), cmd("actLetterMng"), cmd("cmdReindex"),
          cmd("cmdCreateTable", MenuOnly | MenuHidden)},
         false,
         true},
        {"update",
         u"بروزرساني",
         u"بروز رساني",
         u"بروز رساني",
         {bar(u"ارسال اطلاعات"), cmd("act_SendDataToSite", 0, u"ارسال اطلاعات به سايت"),
          cmd("cmdStatusTransfer"), cmd("ActSiteTester"), bar(u""), drop("examFiles"),
          drop("payrollFiles"), cmd("cmdLicenses", RibbonDisabled),
          cmd("ActRecievHaghtad_prs", RibbonDisabled), cmd("ActGetOffLineData"),
          cmd("ActSync", MenuOnly), cmd("ActSyncSchemaRegion", MenuOnly),
          cmd("ActSyncSchemaState", MenuOnly), cmd("ActSyncSchemaSetad", MenuOnly),
          cmd("ActSyncVersion", MenuOnly)}},
        {"reports",
         u"گزارشات",
         u"گزارشات",
         u"گزارشات",
         {bar(u"گزارشات"), drop("listReports"), cmd("act_RPG"), cmd("ActRepBalance"),
          cmd("ActRepOrgStatistic")}},
    };
}

// Returns the drop-downs, each with a name, a caption and the names of its commands in order.
// Every name passed to drop() in buildSections needs an entry here, or findDropDown returns null
// for it. The listed names are resolved against the command table: "surplus" leads to
// cmdSendSurplus and cmdReceiveSurplus, whose rows then give the steps and the forms.
std::vector<DropDownDef> buildDropDowns()
{
    // The exam and payroll lists follow the param order of their rows: cmdPayrollUnits, Posts,
    // Majors and Fields carry 0, 1, 2 and 3. The position itself is not what the form receives, so
    // reordering a list changes the display and leaves each command's param as it was.
    return {
        {"surplus", u"ارسال ودريافت ابلاغ هاي مازاد", {"cmdSendSurplus", "cmdReceiveSurplus"}},
        {"destroyedOrgs",
         u"فعال سازي واحدهاي منحله",
         {"ActReqDestroyedOrg", "ActRecieveMonhalOrgs"}},
        {"examFiles",
         u"ساخت فايل امتحانات scol.dat",
         {"cmdExamPrimary", "cmdExamGuidance", "cmdExamSecondary", "cmdExamPreUniversity"}},
        {"payrollFiles",
         u"ساخت فايل حقوق ودستمزد",
         {"cmdPayrollUnits", "cmdPayrollPosts", "cmdPayrollMajors", "cmdPayrollFields"}},
        {"listReports",
         u"گزارشات ليستي",
         {"ActNonSignPersonnels", "ActListDeletedSigns", "ActRepOrgNotHasDetails",
          "ActRepOrgHasDetails"}},
        {"nextYear",
         u"ساماندهي سال بعد",
         {"ActSignsNextYear", "ActCopyToNextYear", "ActPrintNextYear", "ActDeleteSamandehi",
          "ActSamanStatus"}},
    };
}
} // namespace

// The table is built at the first call and shared by all later ones; the language makes that first
// initialisation safe between threads. Callers can keep pointers to rows because the vector is
// const and never reallocates. Returning it by value instead would leave findCommand's result
// dangling.
const std::vector<CommandDef>& mainCommands()
{
    static const std::vector<CommandDef> list = buildCommands();
    return list;
}

// Scans the table from the top and returns the first row whose name matches exactly, or null when
// there is none. The comparison is case-sensitive, so "aCTOUTSOURCES" is found only in that
// spelling, and "ActOutsources" gives null. If two rows had the same name, the later one could
// never be reached. The pointer refers to the shared table: it stays valid until the program's
// statics are destroyed, and the caller must not delete it.
const CommandDef* findCommand(const QString& name)
{
    // Iterating by reference matters here: with a copied loop variable, the address returned would
    // be that of a local that is already gone.
    for (const CommandDef& c : mainCommands())
        if (QLatin1String(c.name) == name) return &c;
    // An empty name also ends here, since no row has one. Callers must test the result before
    // using it.
    return nullptr;
}

// Builds the list once and returns the same one on each call, so a pointer to a section or to one
// of its items stays valid.
const std::vector<SurfaceSection>& surfaceSections()
{
    static const std::vector<SurfaceSection> list = buildSections();
    return list;
}

// Shared and built once like the other tables; findDropDown depends on that, as it returns
// addresses inside this list.
const std::vector<DropDownDef>& dropDowns()
{
    static const std::vector<DropDownDef> list = buildDropDowns();
    return list;
}

// Works as findCommand does, but over the drop-downs: exact, case-sensitive, first match, null
// when absent. Drop-downs have their own set of names, so "nextYear" here gives the drop-down even
// though a section is called the same.
const DropDownDef* findDropDown(const QString& name)
{
    for (const DropDownDef& d : dropDowns())
        if (QLatin1String(d.name) == name) return &d;
    return nullptr;
}

// The trailing space is part of the text, so code that compares this caption or appends to it must
// count on it.
QString ribbonCaption()
{
    return QStringLiteral("سامانه ورناس ");
}
// The same text as the titles of the "letters" section. Nothing ties the two together, so a change
// to that section's title needs the same change here to keep them equal.
QString ribbonStartPage()
{
    return QStringLiteral("ابلاغ");
}

// Returns a new vector on each call, but the pointers in it refer to string literals and outlive
// it. The names are keys for findCommand, in display order.
std::vector<const char*> quickAccessCommands()
{
    return {"cmdAbout", "ActSiteTester"};
}

// These three rows open no form: each has a builtin action instead, and none of the sections lists
// them. The vertical tile is the stacked one and the horizontal tile is side by side, as their
// rows' builtin values show.
std::vector<const char*> windowCommands()
{
    return {"cmdCascade", "cmdTileVertical", "cmdTileHorizontal"};
}

// The null between cmdAbout and cmdExit marks a gap and is not a command. Callers must test each
// element before turning it into a string or looking it up.
std::vector<const char*> applicationMenuCommands()
{
    return {"cmdVersionHistory", "cmdAbout", nullptr, "cmdExit"};
}

// The first two application menu commands again, with no null element, so each entry can be looked
// up directly. The lists are independent: a command added to one doesn't appear in the other.
std::vector<const char*> helpCommands()
{
    return {"cmdVersionHistory", "cmdAbout"};
}

} // namespace shell
