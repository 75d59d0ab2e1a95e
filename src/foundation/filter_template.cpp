/*
 * Stores named filter templates as small ini-style files, one per template, in a single folder. A
 * name is checked and turned into a path first, and an empty path stands for a refused name in
 * both loading and saving. Loading parses the file into sections and reads numbered condition keys
 * until the numbering stops. Saving reads the existing file first, so that its protection and
 * creation date are respected, then replaces the conditions and writes the whole file again.
 */
#include "foundation/filter_template.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{

// The little of an ini file the templates need: sections and keys compared without regard to
// case, values taken whole after the first '='.
class SmfFile
{
public:
    // Returns false only if the file cannot be opened. Comments, lines without '=' or with an
    // empty key, and keys before the first section are dropped, so they are gone after the next
    // save.
    bool read(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QString text = QString::fromUtf8(f.readAll());
        Section* current = nullptr;
        for (QString line : text.split(u'\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(u';')) continue;
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                m_sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
                // Appending may move the sections in memory, so the pointer is set anew after each
                // append.
                current = &m_sections.last();
                continue;
            }
            const int eq = line.indexOf(u'=');
            if (eq <= 0 || !current) continue;
            current->keys.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
        }
        return true;
    }

    bool write(const QString& path) const
    {
        QString text;
        for (const Section& s : m_sections) {
            text += u'[' + s.name + QStringLiteral("]\r\n");
            for (const auto& [k, v] : s.keys)
                text += k + u'=' + v + QStringLiteral("\r\n");
            text += QStringLiteral("\r\n");
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit(), which
        // also reports an earlier failed write. A failure leaves the old template in place.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(text.toUtf8());
        return f.commit();
    }

    std::optional<QString> value(const QString& section, const QString& key) const
    {
        const Section* s = find(section);
        if (!s) return std::nullopt;
        for (const auto& [k, v] : s->keys)
            if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
        return std::nullopt;
    }

    void setValue(const QString& section, const QString& key, QString value)
    {
        // A line break inside a value would start a new line in the file and be parsed as a
        // separate entry; "a\r\nb" is stored as "a b".
        value.remove(u'\r');
        value.replace(u'\n', u' ');
        Section* s = find(section);
        if (!s) {
            m_sections.append({section, {}});
            s = &m_sections.last();
        }
        for (auto& [k, v] : s->keys)
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                v = value;
                return;
            }
        s->keys.append({key, value});
    }

    void eraseSection(const QString& section)
    {
        // Removes every section of that name, whereas find() sees just the first.
        m_sections.removeIf(
            [&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
    }

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> keys;
    };
    const Section* find(const QString& name) const
    {
        for (const Section& s : m_sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
        return nullptr;
    }
    Section* find(const QString& name)
    {
        // as_const selects the const overload; without it this function would call itself. The
        // cast is allowed because the object itself is not const here.
        return const_cast<Section*>(std::as_const(*this).find(name));
    }
    QList<Section> m_sections;
};

const QString kExtension = QStringLiteral(".smf");
const QString kMain = QStringLiteral("Main");
const QString kFilter = QStringLiteral("Filter");

bool readBool(const std::optional<QString>& v)
{
    // A missing, empty or non-numeric value counts as false, so "1" is true but "yes" is not.
    return v && v->trimmed().toInt() != 0;
}

} // namespace

FilterTemplateStore::FilterTemplateStore(const QString& folder) : m_folder(folder) {}

QString FilterTemplateStore::defaultFolder()
{
    QString base = qEnvironmentVariable("REZARORUZU_DATA");
    // The environment variable, when set and not empty, takes the place of the user's data folder
    // and the subfolder added to it.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/rezaroruzu");
    return base + QStringLiteral("/filters");
}

bool FilterTemplateStore::isValidName(const QString& name)
{
    // The name becomes a file name, so path separators, wildcards and control characters are
    // refused. Refusing a leading dot also rules out "." and "..".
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
    SmfFile file;
    if (path.isEmpty() || !file.read(path)) return std::nullopt;
    FilterTemplate t;
    t.created = file.value(kMain, QStringLiteral("Create")).value_or(QString());
    t.modified = file.value(kMain, QStringLiteral("Modify")).value_or(QString());
    t.description = file.value(kMain, QStringLiteral("Description")).value_or(QString());
    t.protect = readBool(file.value(kMain, QStringLiteral("Protect")));
    QList<FilterCondition> conditions;
    // Conditions are numbered from 0 without gaps: with Field0 and Field2 present, only the first
    // is loaded. An empty Field value still counts as present.
    for (int i = 0;; ++i) {
        const auto field = file.value(kFilter, QStringLiteral("Field%1").arg(i));
        if (!field) break;
        FilterCondition c;
        c.field = *field;
        // Anything but AND, including a missing key, joins with OR.
        c.orJoin = file.value(kFilter, QStringLiteral("AndOr%1").arg(i))
                       .value_or(QString())
                       .compare(QStringLiteral("AND"), Qt::CaseInsensitive) != 0;
        const int op =
            file.value(kFilter, QStringLiteral("Condition%1").arg(i)).value_or(QString()).toInt();
        // Clamped before the cast so that the number is a valid operator: -3 becomes 0, a number
        // too large becomes the last operator, and a missing or unreadable one is 0.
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
    SmfFile file;
    const bool exists = QFile::exists(path) && file.read(path);
    // The flag stored on disk decides, not the new argument: once saved as protected, a template
    // refuses further saves.
    if (exists && readBool(file.value(kMain, QStringLiteral("Protect"))))
        return SaveResult::Protected;
    const QString date = today.toString(QStringLiteral("yyyy/MM/dd"));
    // The first save writes Create; later ones find it and write Modify instead, so the creation
    // date survives. A template saved once therefore loads with an empty modified date.
    file.setValue(kMain,
                  file.value(kMain, QStringLiteral("Create")) ? QStringLiteral("Modify")
                                                              : QStringLiteral("Create"),
                  date);
    file.setValue(kMain, QStringLiteral("Description"), description);
    file.setValue(kMain, QStringLiteral("Protect"),
                  protect ? QStringLiteral("1") : QStringLiteral("0"));
    // Old conditions must go first. Saving two over a stored five would otherwise leave Field2 to
    // Field4 behind, and loading would read them as part of the filter.
    file.eraseSection(kFilter);
    const QList<FilterCondition>& items = conditions.items();
    for (int i = 0; i < items.size(); ++i) {
        const FilterCondition& c = items[i];
        file.setValue(kFilter, QStringLiteral("AndOr%1").arg(i),
                      c.orJoin ? QStringLiteral("OR") : QStringLiteral("AND"));
        file.setValue(kFilter, QStringLiteral("Field%1").arg(i), c.field);
        file.setValue(kFilter, QStringLiteral("Condition%1").arg(i), QString::number(int(c.op)));
        file.setValue(kFilter, QStringLiteral("Value%1").arg(i), c.value);
    }
    // QSaveFile does not create missing folders, so the folder has to exist before writing.
    if (!QDir().mkpath(m_folder) || !file.write(path)) return SaveResult::WriteFailed;
    return SaveResult::Saved;
}
