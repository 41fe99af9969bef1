#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>

// One copy of the program run by the copy driver (COPYDRIVER_EXE, defined by the test that
// includes this), or by a program that starts it (such as setpriv or unshare), headless; its
// output lines are kept.
class Copy
{
public:
    // With MergedChannels, what the copy writes to its standard error is kept among its lines.
    explicit Copy(const QStringList &arguments,
        const QString &program = QStringLiteral(COPYDRIVER_EXE),
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        QProcessEnvironment headless = environment;
        headless.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(headless);
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(channels);
        m_process.start();
        if (!m_process.waitForStarted())
            qFatal("cannot start %s", qPrintable(program));
    }
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits until the copy has printed a line beginning with `prefix`; returns it.
    QString waitForLine(const QString &prefix, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (const QString &line : std::as_const(m_lines))
                if (line.startsWith(prefix))
                    return line;
            if (clock.elapsed() > timeoutMs || !readMore(timeoutMs - clock.elapsed()))
                return {};
        }
    }

    // Waits for the copy to end; returns its exit code (-1 when it did not end in time).
    int finish(int timeoutMs = 30000)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        collect();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // Kills the copy at once and keeps every line it printed before.
    void killNow()
    {
        m_process.kill();
        m_process.waitForFinished();
        collect();
    }

    // Writes one line to the copy's standard input.
    void answer(const QString &line) { m_process.write((line + QLatin1Char('\n')).toUtf8()); }

    // Whether the copy ended by the given signal.
    bool endedBy(int signal) const
    {
        return m_process.state() == QProcess::NotRunning
            && m_process.exitStatus() == QProcess::CrashExit && m_process.exitCode() == signal;
    }

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }

    // Reads what the copy has printed, waiting at most waitMs for a first line.
    void poll(int waitMs)
    {
        m_process.waitForReadyRead(waitMs);
        collect();
    }

    // Reads what the copy has printed so far, without waiting for more.
    void catchUp()
    {
        while (m_process.waitForReadyRead(50))
            collect();
        collect();
    }

    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : m_lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }
    const QStringList &lines() const { return m_lines; }

private:
    bool readMore(qint64 timeoutMs)
    {
        if (m_process.state() == QProcess::NotRunning) {
            collect();
            return false;
        }
        m_process.waitForReadyRead(int(std::max<qint64>(timeoutMs, 1)));
        collect();
        return true;
    }
    void collect()
    {
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        const QByteArray rest = m_process.readAll();
        if (!rest.isEmpty())
            m_lines << QString::fromUtf8(rest).trimmed();
    }

    QProcess m_process;
    QStringList m_lines;
};
