#pragma once

#include "db/connection.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <ostream>

namespace rztest
{

// Data of a database that a backup and a restore must carry: al_parameters in full.
inline QStringList parameterRows(db::Connection& c)
{
    QStringList rows;
    const db::Rows r = c.query(
        QStringLiteral("SELECT paramname, paramvalue FROM al_parameters ORDER BY paramname"));
    for (int i = 0; i < r.size(); ++i)
        rows << r[i].text(QStringLiteral("paramname")) + u'=' +
                    r[i].text(QStringLiteral("paramvalue"));
    return rows;
}

inline void setParameter(db::Connection& c, const QString& name, const QString& value)
{
    c.exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"), {name});
    c.exec(QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
           {name, value});
}

// A fresh folder for one test's files.
inline QString freshFolder(const QString& name)
{
    const QString dir = testTempDir() + u'/' + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// A fresh folder for one test on one backend; the random part keeps parallel runs apart.
inline QString freshFolder(const QString& prefix, Backend backend)
{
    return freshFolder(QStringLiteral("%1_%2_%3")
                           .arg(prefix, QString::fromStdString(backendName(backend)))
                           .arg(QRandomGenerator::global()->generate(), 0, 16));
}

// Unfinished files a backup or restore left behind.
inline QStringList partFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

inline QByteArray fileContent(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeContent(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
}

} // namespace rztest

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
