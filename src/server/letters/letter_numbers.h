#pragma once

#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}

namespace server
{

// This program's system id in the counter table.
constexpr int kLetterSystemId = 7;

struct LetterNumberDraw {
    enum Status {
        Given,        // text holds the number, the counter moved on
        NoCounter,    // the region has no counter row
        NotAutomatic, // the counter does not give numbers automatically
        LimitReached, // the next number would pass the counter's limit
    };
    Status status = NoCounter;
    QString text;
    qint64 number = 0;
};

// The text of a secretariat number: the prefix and a blank when there is a prefix, the
// number and a blank, the suffix and a blank when there is a suffix.
QString formatLetterNumber(const QString& prefix, qint64 number, const QString& suffix);

// The stored form of a letter number from any writer: the text without blanks around it and,
// as drawn numbers have it, one blank at the end; null for an empty text.
QVariant storedLetterNumber(const QString& text);

// Numbers drawn one after another from the region's counter inside the caller's transaction:
// the counter row is read (and locked) at the first draw and written once by finish().
class LetterCounterDraws
{
public:
    LetterCounterDraws(db::Connection& a, int regionId);
    // The next number; the counter moves on only when it is Given.
    LetterNumberDraw draw();
    // What the next draw would give, without locking the counter or moving it.
    LetterNumberDraw peek();
    // Writes the counter when it moved.
    void finish();

private:
    void read(bool lock);
    LetterNumberDraw next() const;

    db::Connection& m_a;
    int m_regionId;
    bool m_read = false;
    bool m_moved = false;
    LetterNumberDraw::Status m_status = LetterNumberDraw::NoCounter;
    QVariant m_id;
    qint64 m_serial = 0;
    qint64 m_step = 1;
    qint64 m_limit = 0;
    QString m_prefix;
    QString m_suffix;
};

// Takes the next number of the region's counter in al_letter_mng (the row marked for all
// systems before the row of this system). Reading and advancing the counter is one atomic
// step: the counter row stays locked until the caller's transaction ends, so two clients
// never receive one number.
LetterNumberDraw drawLetterNumber(db::Connection& a, int regionId);

// What the region's counter would do now, without drawing a number.
LetterNumberDraw::Status letterCounterStatus(db::Connection& a, int regionId);

} // namespace server
