/*
 * An SQL console: lists of database objects beside an editor, with the results and a log below it.
 * Clicking an object puts a template or its text into the editor. Run and Execute both log the
 * selected text, or the whole text if nothing is selected, and pass it to runScript. Run keeps the
 * rows in m_rows, from which Query fills the grid when it opens; Execute shows a report instead.
 */
#include "orgs/sql_console_form.h"

#include "core/data_set.h"
#include "core/data_set_model.h"
#include "db/procedures.h"
#include "widgets/data_grid.h"
#include "widgets/data_grid_delegate.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

namespace orgs
{

namespace
{

// Key words, quoted texts and comments in colour.
class SqlHighlighter : public QSyntaxHighlighter
{
public:
    explicit SqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
    {
        m_keyword.setForeground(QColor(0, 0, 160));
        m_keyword.setFontWeight(QFont::Bold);
        m_text.setForeground(QColor(160, 0, 0));
        m_comment.setForeground(QColor(0, 128, 0));
    }

protected:
    // Works on one line at a time and keeps no state, so a text left open doesn't carry on into
    // the next line. A later setFormat overrides an earlier one, hence the order: in select 'from'
    // -- where, the word from ends in the text colour and where in the comment colour.
    void highlightBlock(const QString& text) override
    {
        static const QRegularExpression keywords(
            QStringLiteral(
                "\\b(select|from|where|and|or|not|in|is|null|like|between|join|inner|left|"
                "right|outer|on|group|by|order|having|union|all|distinct|as|insert|into|values|"
                "update|set|delete|create|alter|drop|table|view|index|replace|with|case|when|"
                "then|else|end|exec|declare|primary|key|references|default|exists|limit)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        // The closing quote is optional, so a text still being typed is coloured up to the end of
        // the line. A doubled quote gives two matches side by side: 'it''s' is coloured as 'it'
        // and 's'.
        static const QRegularExpression quoted(QStringLiteral("'[^']*'?"));
        for (auto it = keywords.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), m_keyword);
        }
        for (auto it = quoted.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), m_text);
        }
        const int comment = int(text.indexOf(QStringLiteral("--")));
        if (comment >= 0) setFormat(comment, int(text.size()) - comment, m_comment);
    }

private:
    QTextCharFormat m_keyword;
    QTextCharFormat m_text;
    QTextCharFormat m_comment;
};

} // namespace

TSQLFrm::TSQLFrm(db::Connection& a, QWidget* parent) : QWidget(parent), m_a(a)
{
    setObjectName(QStringLiteral("SQLFrm"));
    setWindowTitle(QStringLiteral("فرم SQL"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* v = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    ActRun = new QAction(QStringLiteral("اجرا (F5)"), this);
    ActRun->setObjectName(QStringLiteral("ActRun"));
    ActRun->setShortcut(QKeySequence(Qt::Key_F5));
    ActExecute = new QAction(QStringLiteral("اجراي دستور (Ctrl+F5)"), this);
    ActExecute->setObjectName(QStringLiteral("ActExecute"));
    ActExecute->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    for (QAction* act : {ActRun, ActExecute}) {
        // With this context the shortcuts work while the focus is in the console or any widget
        // inside it, such as the editor. It refers to the widgets the action is added to, so the
        // addAction on the console itself is needed too.
        act->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(act);
        tools->addAction(act);
    }
    v->addWidget(tools);

    auto* across = new QSplitter(Qt::Horizontal, this);
    ObjectTabs = new QTabWidget(across);
    ObjectTabs->setObjectName(QStringLiteral("ObjectTabs"));
    ObjectTabs->setDocumentMode(true);
    // The four captions stay whole; the panel is as wide as they are.
    ObjectTabs->setElideMode(Qt::ElideNone);
    const QStringList names = {QStringLiteral("Tables"), QStringLiteral("Views"),
                               QStringLiteral("Funcs"), QStringLiteral("SPs")};
    const QStringList captions = {QStringLiteral("جدولها"), QStringLiteral("نماها"),
                                  QStringLiteral("توابع"), QStringLiteral("رويه ها")};
    // k is converted to the object kind, so names, captions and m_lists must keep the order of
    // ConsoleObject.
    for (int k = 0; k < 4; ++k) {
        const auto kind = ConsoleObject(k);
        auto* list = new QListWidget(ObjectTabs);
        list->setObjectName(QStringLiteral("List") + names[k]);
        list->setLayoutDirection(Qt::LeftToRight);
        m_lists[k] = list;
        ObjectTabs->addTab(list, captions[k]);
        connect(list, &QListWidget::itemClicked, this,
                [this, kind](QListWidgetItem* item) { objectClicked(kind, item->text()); });
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, kind](QListWidgetItem* item) { objectDoubleClicked(kind, item->text()); });
        // The lists are read once; objects made later show in the next console.
        guarded([&] { list->addItems(consoleObjects(m_a, kind)); });
    }

    auto* down = new QSplitter(Qt::Vertical, across);
    Editor = new QPlainTextEdit(down);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setLayoutDirection(Qt::LeftToRight);
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("monospace"));
    // The hint asks for a fixed-width font where no family called "monospace" is found.
    mono.setStyleHint(QFont::TypeWriter);
    Editor->setFont(mono);
    // No pointer is kept, because the document becomes the highlighter's parent and deletes it.
    new SqlHighlighter(Editor->document());

    ResultTabs = new QTabWidget(down);
    ResultTabs->setObjectName(QStringLiteral("ResultTabs"));
    Query = new DataSet(a, this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setReadOnly(true);
    // Opening Query takes whatever m_rows holds and runs no SQL, so m_rows has to be set before
    // the open.
    Query->setRowSource([this] { return m_rows; });
    ResultGrid = new DataGrid(ResultTabs);
    ResultGrid->setObjectName(QStringLiteral("ResultGrid"));
    ResultGrid->setReadOnly(true);
    ResultGrid->setDataSet(Query);
    Log = new QPlainTextEdit(ResultTabs);
    Log->setObjectName(QStringLiteral("Log"));
    Log->setLayoutDirection(Qt::LeftToRight);
    Log->setReadOnly(true);
    Log->setFont(mono);
    ResultTabs->addTab(ResultGrid, QStringLiteral("نتيجه"));
    ResultTabs->addTab(Log, QStringLiteral("سابقه اجرا"));
    down->setStretchFactor(0, 1);
    down->setStretchFactor(1, 1);
    across->setStretchFactor(0, 0);
    across->setStretchFactor(1, 1);
    // The panel is as wide as the tab bar plus 4, but at least 220. A bar of 300 gives 304 and
    // leaves 696 of the 1000 for the editor side.
    const int objectsWidth = qMax(220, ObjectTabs->tabBar()->sizeHint().width() + 4);
    ObjectTabs->setMinimumWidth(objectsWidth);
    across->setSizes({objectsWidth, 1000 - objectsWidth});
    v->addWidget(across, 1);

    connect(ActRun, &QAction::triggered, this, &TSQLFrm::Run);
    connect(ActExecute, &QAction::triggered, this, &TSQLFrm::Execute);
    resize(1000, 640);
}

// Callers that need the outcome, such as Execute, go on only when this returns true.
bool TSQLFrm::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, m_a, action);
}

QString TSQLFrm::textToRun() const
{
    const QString selected = Editor->textCursor().selectedText();
    const QString text = selected.isEmpty() ? Editor->toPlainText() : selected;
    // selectedText separates lines with the paragraph separator character instead of a newline.
    // Without the replacement, a selection of several lines would reach runScript without line
    // ends, and a -- comment could swallow the lines after it.
    return QString(text).replace(QChar::ParagraphSeparator, u'\n');
}

void TSQLFrm::Run()
{
    const QString text = textToRun();
    Log->appendPlainText(QString());
    Log->appendPlainText(text);
    Query->close();
    // Emptied before the script runs, so that a failing script leaves no rows of the previous one
    // to be shown.
    m_rows = {};
    guarded([&] {
        const ScriptResult result = runScript(m_a, text);
        m_rows = result.rows;
    });
    // Runs even if the script failed; Query then opens on the emptied m_rows.
    guarded([&] { Query->open(); });
    // Column names are SQL: "count(*)" reads left to right in the right-to-left grid.
    if (DataSetModel* model = ResultGrid->dataModel())
        for (int c = 0; c < Query->fieldCount(); ++c)
            model->setHeaderTitle(c, LeftToRightTextDelegate::isolated(Query->field(c).title));
    ResultGrid->resizeColumnsToContents();
    // Caps the widths just fitted to the contents, so one long text can't push the other columns
    // away: 900 becomes 400, while 150 stays.
    for (int c = 0; c < Query->fieldCount(); ++c)
        ResultGrid->setColumnWidth(c, qMin(ResultGrid->columnWidth(c), 400));
    ResultTabs->setCurrentWidget(ResultGrid);
}

void TSQLFrm::Execute()
{
    const QString text = textToRun();
    Log->appendPlainText(text);
    // Declared outside the lambda because the report is read after guarded has returned.
    ScriptResult result;
    // The report shows once the transaction is over.
    if (guarded([&] { result = runScript(m_a, text); })) ShowPersianMessage(result.report());
}

// Replaces the editor's text with a SELECT for a table or view, or with a call for the other
// kinds. A name that db::procedures() doesn't know leaves the editor empty.
void TSQLFrm::objectClicked(ConsoleObject kind, const QString& name)
{
    if (kind == ConsoleObject::Table || kind == ConsoleObject::View) {
        Editor->setPlainText(selectTemplate(name));
        return;
    }
    const db::Procedure* p = db::procedures().find(name);
    Editor->clear();
    if (p) Editor->setPlainText(callTemplate(*p));
}

// Qt sends itemClicked for the first click of a double click, so objectClicked has already put its
// template in the editor. The object's own text replaces it only if it could be read and is not
// empty. For a table the template simply stays.
void TSQLFrm::objectDoubleClicked(ConsoleObject kind, const QString& name)
{
    if (kind == ConsoleObject::Table) return;
    QString text;
    if (guarded([&] { text = objectText(m_a, kind, name); }) && !text.isEmpty())
        Editor->setPlainText(text);
}

} // namespace orgs
