#pragma once

#include <QWidget>

class QPushButton;
class QTextDocument;
class QTextEdit;

namespace db
{
class Connection;
}

namespace shell
{

struct VersionNotes;

// "تاريخچه نسخ سيستم": the change notes of every version, newest first; filled when created.
class TVersionInfo : public QWidget
{
    Q_OBJECT
public:
    explicit TVersionInfo(db::Connection& a, QWidget* parent = nullptr);

    QTextEdit* R = nullptr;
    QPushButton* btnExit = nullptr;
};

// Writes the notes into an empty document: per version a green heading with a rule, per note
// its numbered title, long Jalali date, changed object and indented description.
void writeVersionNotes(QTextDocument* document, const QList<VersionNotes>& versions);

} // namespace shell
