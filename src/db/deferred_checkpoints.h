#pragma once

namespace db
{

class Connection;

// While it lives, a SQLite connection in WAL mode copies its log back into the database only
// when the log has grown far (not every thousand pages), and once more when it ends: a long
// run of small transactions then writes each page it changes again and again into the log
// alone, and syncs the database a few times instead of at every thousandth page. Nothing on
// PostgreSQL. Leaves the connection as it found it; never throws.
class DeferredCheckpoints
{
public:
    explicit DeferredCheckpoints(Connection& a);
    ~DeferredCheckpoints();
    DeferredCheckpoints(const DeferredCheckpoints&) = delete;
    DeferredCheckpoints& operator=(const DeferredCheckpoints&) = delete;

    // Pages of the log before it is copied back, while the object lives (32 MB of 4 kB pages).
    static constexpr int kPages = 8192;

private:
    Connection& m_a;
    int m_before = -1; // the connection's own setting; -1 when nothing was changed
};

} // namespace db
