#pragma once

// An environment variable that names a folder of the test's own while it lives (the program's
// settings or data folder), and takes its former value back, or none, at its end.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace rztest
{

class FolderVariable
{
public:
    explicit FolderVariable(const char* name)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(m_name, QFile::encodeName(m_dir.path()));
    }
    ~FolderVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    FolderVariable(const FolderVariable&) = delete;
    FolderVariable& operator=(const FolderVariable&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    const char* m_name;
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_had;
};

} // namespace rztest
