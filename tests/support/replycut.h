#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QThread;
class ReplyCutWorker;

// A Unix-socket relay in front of the test cluster, in a thread of its own, that can lose the
// server's reply to one statement: the connection drops after the server has run and
// committed the statement, before the client reads its reply. Connection strings name
// socketDir() as their host to go through it.
class ReplyCut
{
public:
    explicit ReplyCut(const QString &serverSocketDir);
    ~ReplyCut();
    ReplyCut(const ReplyCut &) = delete;
    ReplyCut &operator=(const ReplyCut &) = delete;

    QString socketDir() const { return m_dir.path(); }
    // The next time a client prepares a statement that holds text, the reply to its execution
    // is lost: the relay passes the execution on, drops the client's connection at once, and
    // drops the server's side once the server has answered.
    void loseReplyTo(const QByteArray &text);
    // The next time a client prepares a statement that holds text, the relay passes its
    // execution on, and the network goes down at once, as cutOff().
    void cutOffAfter(const QByteArray &text);
    // The next time a client prepares a statement that holds text, the network goes down as
    // its execution is sent, before the server sees it.
    void cutOffBefore(const QByteArray &text);
    // The network goes down: every connection through the relay drops at once, and every new
    // one is refused, until restore().
    void cutOff();
    void restore();
    // How many replies were lost so far.
    int lost() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QThread> m_thread;
    ReplyCutWorker *m_worker = nullptr; // lives in m_thread
};
