#include <QTest>
class TestTestRoom : public QObject { Q_OBJECT };
QTEST_MAIN(TestTestRoom)
#include "tst_testroom.moc"
