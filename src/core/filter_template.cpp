/*
 * Keeps named sets of filter conditions as ini files in one folder. Loading and saving both get
 * their path through the name check, so a refused name yields an empty path and ends the call
 * before a file is opened. Saving reads the present file first, which lets it honour the protect
 * flag and keep the date of the first save, then replaces the numbered conditions as a block.
 * Loading reads them back from 0, so both sides must agree on keys and numbering.
 */
#include "core/filter_template.h"

#include "platform/config_paths.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace
{

const QString kExtension = QStringLiteral(".smf");
const QString kMain = QStringLiteral("Main");
const QString kFilter = QStringLiteral("Filter");

// An ini value is one line.
QString oneLine(QString value)
{
    // A Windows line end leaves a single space: "a\r\nb" becomes "a b".
    value.remove(u'\r');
    value.replace(u'\n', u' ');
    return value;
}

bool readBool(const std::optional<QString>& v)
{
    // A missing key or a text that toInt() cannot read counts as false, so "1" is true and "yes"
    // is false.
    return v && v->trimmed().toInt() != 0;
}

} // namespace

FilterTemplateStore::FilterTemplateStore(const QString& folder) : m_folder(folder) {}

QString FilterTemplateStore::defaultFolder()
{
    return platform::dataFolder() + QStringLiteral("/filters");
}

bool FilterTemplateStore::isValidName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.size() > 100 || name.startsWith(u'.')) return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|' || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString FilterTemplateStore::pathOf(const QString& name) const
{
    return isValidName(name) ? QDir(m_folder).filePath(name + kExtension) : QString();
}

QStringList FilterTemplateStore::names() const
{
    QStringList names;
    const QStringList files =
        QDir(m_folder).entryList({u'*' + kExtension}, QDir::Files, QDir::Name);
    for (const QString& f : files)
        names << f.left(f.size() - kExtension.size());
    return names;
}

std::optional<FilterTemplate> FilterTemplateStore::load(const QString& name) const
{
    const QString path = pathOf(name);
    platform::IniFile file;
    // Only a refused name or an unreadable file fails the load; keys absent from the file fall
    // back to defaults below.
    if (path.isEmpty() || !file.load(path)) return std::nullopt;
    FilterTemplate t;
    t.created = file.value(kMain, QStringLiteral("Create")).value_or(QString());
    t.modified = file.value(kMain, QStringLiteral("Modify")).value_or(QString());
    t.description = file.value(kMain, QStringLiteral("Description")).value_or(QString());
    t.protect = readBool(file.value(kMain, QStringLiteral("Protect")));
    QList<FilterCondition> conditions;
    for (int i = 0;; ++i) {
        // The first missing number ends the list: with Field0, Field1 and Field3 present, two
        // conditions are read.
        const auto field = file.value(kFilter, QStringLiteral("Field%1").arg(i));
        if (!field) break;
        FilterCondition c;
        c.field = *field;
        // Whatever is not "AND" joins with OR, a missing key included.
        c.orJoin = file.value(kFilter, QStringLiteral("AndOr%1").arg(i))
                       .value_or(QString())
                       .compare(QStringLiteral("AND"), Qt::CaseInsensitive) != 0;
        const int op =
            file.value(kFilter, QStringLiteral("Condition%1").arg(i)).value_or(QString()).toInt();
        // Keeps the cast inside the enum's range: a missing or unreadable number gives operator 0,
        // one that is too large gives the last operator.
        c.op = FilterOp(qBound(0, op, kFilterOpCount - 1));
        c.value = file.value(kFilter, QStringLiteral("Value%1").arg(i)).value_or(QString());
        conditions << c;
    }
    t.conditions = FilterConditions(conditions);
    return t;
}

FilterTemplateStore::SaveResult FilterTemplateStore::save(const QString& name,
                                                          const QString& description, bool protect,
                                                          const FilterConditions& conditions,
                                                          const QDate& today) const
{
    const QString path = pathOf(name);
    if (path.isEmpty()) return SaveResult::BadName;
    platform::IniFile file;
    const bool exists = QFile::exists(path) && file.load(path);
    if (exists && readBool(file.value(kMain, QStringLiteral("Protect"))))
        return SaveResult::Protected;
    const QString date = today.toString(QStringLiteral("yyyy/MM/dd"));
    // Create is written once and then left alone; later saves find it in the loaded file and write
    // Modify instead.
    file.setValue(kMain,
                  file.value(kMain, QStringLiteral("Create")) ? QStringLiteral("Modify")
                                                              : QStringLiteral("Create"),
                  date);
    file.setValue(kMain, QStringLiteral("Description"), oneLine(description));
    file.setValue(kMain, QStringLiteral("Protect"),
                  protect ? QStringLiteral("1") : QStringLiteral("0"));
    // Without this, saving two conditions over a file of five would leave Field2 to Field4 behind,
    // and load() would read them as part of the template.
    file.removeSection(kFilter);
    const QList<FilterCondition>& items = conditions.items();
    for (int i = 0; i < items.size(); ++i) {
        const FilterCondition& c = items[i];
        file.setValue(kFilter, QStringLiteral("AndOr%1").arg(i),
                      c.orJoin ? QStringLiteral("OR") : QStringLiteral("AND"));
        file.setValue(kFilter, QStringLiteral("Field%1").arg(i), oneLine(c.field));
        file.setValue(kFilter, QStringLiteral("Condition%1").arg(i), QString::number(int(c.op)));
        file.setValue(kFilter, QStringLiteral("Value%1").arg(i), oneLine(c.value));
    }
    // The folder may not exist before the first save; mkpath() also succeeds when it is already
    // there.
    if (!QDir().mkpath(m_folder) || !file.saveAs(path)) return SaveResult::WriteFailed;
    return SaveResult::Saved;
}
