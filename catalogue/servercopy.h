#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;
struct pg_conn;

// Rows streamed into one table of the server with COPY, on the connection of a Database and
// inside its transaction: one round trip per batch of rows, not one per row. Values go as
// the server's text form, so it turns them into its types as it would a bound text; a null
// stays null. Every failure throws DatabaseError with the server's message. Left unfinished
// (an exception on the way), the copy is abandoned and the transaction refuses to commit.
class ServerCopy
{
public:
    ServerCopy(const Database &server, const QString &table, const QStringList &fields);
    ~ServerCopy();
    ServerCopy(const ServerCopy &) = delete;
    ServerCopy &operator=(const ServerCopy &) = delete;

    // One row, a value per field in the order given.
    void add(const QVariantList &row);
    // Ends the copy; returns the number of rows that the server stored.
    qint64 finish();

    static constexpr qsizetype batchBytes = 256 * 1024;

private:
    void send();
    [[noreturn]] void fail(const QString &context) const;

    pg_conn *m_connection = nullptr;
    QByteArray m_batch;
    bool m_open = false;
};
