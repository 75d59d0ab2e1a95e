#pragma once

#include <QString>
#include <stdexcept>

// A refused action: a data set event or a check stops what was asked and leaves everything as
// it was; the message (Persian) is for the user and may be empty for a silent abort.
class Abort : public std::runtime_error
{
public:
    explicit Abort(const QString& message = QString())
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
