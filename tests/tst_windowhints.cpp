// The main window's border on a real X server: the window manager hints the shown window
// carries, read back with xprop as a window manager reads them.

#include "app/ttest.h"
#include "support/fixture.h"
#include "support/messagelog.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// The values of _MOTIF_WM_HINTS, in their order in the property.
enum Word { hintParts, functions, decorations };

// xprop's text about one property of the window.
QString xprop(const TTest &w, const QString &property)
{
    QProcess process;
    process.start("xprop", { "-id", QString::number(w.winId()), property });
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return "xprop failed: " + process.errorString() + " "
            + QString::fromLocal8Bit(process.readAllStandardError());
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

class TestWindowHints : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void motifHints_data();
    void motifHints();
    void noMaximumSizeSoMaximiseWorks();

private:
    DataDir m_dir;
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TTest> m_window;
    QList<quint32> m_hints;
};

void TestWindowHints::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QFAIL(qPrintable("this test needs an X server (run it under xvfb-run with "
                         "QT_QPA_PLATFORM=xcb); the platform here is "
            + QGuiApplication::platformName()));
    m_log = std::make_unique<MessageLog>();
    m_window = std::make_unique<TTest>(m_dir.data());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x3c, 0x7a, 0x0, 0x0"
    const QString text = xprop(*m_window, "_MOTIF_WM_HINTS");
    const QStringList values = text.section('=', 1).split(',');
    for (const QString &value : values) {
        bool ok = false;
        m_hints << value.trimmed().toUInt(&ok, 16);
        QVERIFY2(ok, qPrintable(text));
    }
    QVERIFY2(m_hints.size() == 5, qPrintable(text));
}

void TestWindowHints::motifHints_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<quint32>("bit");
    QTest::addColumn<bool>("set");

    QTest::newRow("functions are given") << int(hintParts) << 1u << true;
    QTest::newRow("decorations are given") << int(hintParts) << 2u << true;

    // The first bit would turn the meaning round: every function but those named.
    QTest::newRow("functions listed, not excepted") << int(functions) << 1u << false;
    QTest::newRow("no resizing") << int(functions) << 2u << false;
    QTest::newRow("moving") << int(functions) << 4u << true;
    QTest::newRow("minimising") << int(functions) << 8u << true;
    QTest::newRow("maximising") << int(functions) << 16u << true;
    QTest::newRow("closing") << int(functions) << 32u << true;

    QTest::newRow("decorations listed, not excepted") << int(decorations) << 1u << false;
    QTest::newRow("border") << int(decorations) << 2u << true;
    QTest::newRow("no resize handles") << int(decorations) << 4u << false;
    QTest::newRow("title") << int(decorations) << 8u << true;
    QTest::newRow("system menu") << int(decorations) << 16u << true;
    QTest::newRow("minimise button") << int(decorations) << 32u << true;
    QTest::newRow("maximise button") << int(decorations) << 64u << true;
}

void TestWindowHints::motifHints()
{
    QFETCH(int, word);
    QFETCH(quint32, bit);
    QFETCH(bool, set);

    QCOMPARE(bool(m_hints[word] & bit), set);
}

// A window of fixed size could not be maximised: only the smallest size is given.
void TestWindowHints::noMaximumSizeSoMaximiseWorks()
{
    const QString hints = xprop(*m_window, "WM_NORMAL_HINTS");
    QVERIFY2(hints.contains(QStringLiteral("program specified minimum size: %1 by %2")
                                .arg(m_window->width())
                                .arg(m_window->height())),
        qPrintable(hints));
    QVERIFY2(!hints.contains("maximum size"), qPrintable(hints));
}

QTEST_MAIN(TestWindowHints)
#include "tst_windowhints.moc"
