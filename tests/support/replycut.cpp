#include "support/replycut.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <atomic>

namespace {

const QString socketName = QStringLiteral("/.s.PGSQL.5432");

} // namespace

class ReplyCutWorker : public QObject
{
public:
    ReplyCutWorker(const QString &listenDir, const QString &serverDir)
        : m_listen(listenDir + socketName)
        , m_server(serverDir + socketName)
    {
    }

    // Runs in the relay's thread.
    void start()
    {
        m_listener = new QLocalServer(this);
        m_listener->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_listener->listen(m_listen))
            qFatal("relay: cannot listen on %s", qPrintable(m_listen));
        connect(m_listener, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *client = m_listener->nextPendingConnection()) {
                if (m_cutOff) {
                    client->abort();
                    client->deleteLater();
                    continue;
                }
                relay(client);
            }
        });
    }

    // Both run in the relay's thread.
    void cutOff()
    {
        m_cutOff = true;
        for (const QPointer<QLocalSocket> &socket : std::as_const(m_sockets))
            if (socket)
                socket->abort();
        m_sockets.clear();
    }
    void restore() { m_cutOff = false; }

    // How the armed statement's execution is cut.
    enum class Cut { ReplyLost, DownAfter, DownBefore };

    void arm(const QByteArray &text, Cut cut)
    {
        const QMutexLocker lock(&m_mutex);
        m_armed = text;
        m_cut = cut;
    }
    int lost() const { return m_lost; }

private:
    void relay(QLocalSocket *client)
    {
        auto *server = new QLocalSocket(this);
        server->connectToServer(m_server);
        if (!server->waitForConnected(5000)) {
            client->abort();
            return;
        }
        m_sockets << client << server;
        auto cutNext = std::make_shared<bool>(false);
        auto cutting = std::make_shared<bool>(false);
        connect(client, &QLocalSocket::readyRead, server, [=, this] {
            const QByteArray bytes = client->readAll();
            if (*cutNext && m_cut == Cut::DownBefore) {
                *cutNext = false;
                cutOff();
                return;
            }
            server->write(bytes);
            server->flush();
            if (*cutNext) {
                *cutNext = false;
                if (m_cut == Cut::DownAfter) {
                    cutOff();
                    return;
                }
                *cutting = true;
                client->abort(); // the client reads no reply
                return;
            }
            const QMutexLocker lock(&m_mutex);
            if (!m_armed.isEmpty() && bytes.contains("PREPARE") && bytes.contains(m_armed)) {
                m_armed.clear();
                *cutNext = true;
            }
        });
        // The server's side outlives the client's when a reply is lost.
        const QPointer<QLocalSocket> toClient(client);
        connect(server, &QLocalSocket::readyRead, this, [=, this] {
            const QByteArray bytes = server->readAll();
            if (*cutting) {
                // The server has answered, so it has run the statement: now it goes too.
                *cutting = false;
                ++m_lost;
                server->abort();
                return;
            }
            if (toClient && toClient->state() == QLocalSocket::ConnectedState)
                toClient->write(bytes);
        });
        connect(client, &QLocalSocket::disconnected, server, [=] {
            if (!*cutting)
                server->disconnectFromServer();
        });
        connect(server, &QLocalSocket::disconnected, this, [=] {
            if (toClient)
                toClient->disconnectFromServer();
        });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(server, &QLocalSocket::disconnected, server, &QObject::deleteLater);
    }

    QString m_listen;
    QString m_server;
    QLocalServer *m_listener = nullptr;
    QMutex m_mutex;
    QByteArray m_armed;
    std::atomic<int> m_lost = 0;
    bool m_cutOff = false;
    Cut m_cut = Cut::ReplyLost;
    QList<QPointer<QLocalSocket>> m_sockets; // the live connections, both sides
};

ReplyCut::ReplyCut(const QString &serverSocketDir)
    : m_thread(std::make_unique<QThread>())
    , m_worker(new ReplyCutWorker(m_dir.path(), serverSocketDir))
{
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->start(); }, Qt::BlockingQueuedConnection);
}

ReplyCut::~ReplyCut()
{
    m_thread->quit();
    m_thread->wait();
}

void ReplyCut::loseReplyTo(const QByteArray &text)
{
    m_worker->arm(text, ReplyCutWorker::Cut::ReplyLost);
}

void ReplyCut::cutOffAfter(const QByteArray &text)
{
    m_worker->arm(text, ReplyCutWorker::Cut::DownAfter);
}

void ReplyCut::cutOffBefore(const QByteArray &text)
{
    m_worker->arm(text, ReplyCutWorker::Cut::DownBefore);
}

void ReplyCut::cutOff()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->cutOff(); }, Qt::BlockingQueuedConnection);
}

void ReplyCut::restore()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->restore(); }, Qt::BlockingQueuedConnection);
}

int ReplyCut::lost() const
{
    return m_worker->lost();
}
