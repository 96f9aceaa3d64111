#include "asynclog.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QTest>
#include <QWaitCondition>

// A log whose reader stalls: posting never waits for it, lines past the queue's room are
// dropped and counted, and once the reader takes lines again it is told how many were lost.
class TestAsyncLog : public QObject
{
    Q_OBJECT

private slots:
    void aStalledSinkNeverHoldsTheCaller()
    {
        QMutex mutex;
        QWaitCondition changed;
        bool entered = false, open = false;
        QList<QByteArray> written;
        {
            AsyncLog log(
                [&](const QByteArray &line) {
                    QMutexLocker lock(&mutex);
                    entered = true;
                    changed.wakeAll();
                    while (!open)
                        changed.wait(&mutex);
                    written << line;
                },
                3);
            const auto release = qScopeGuard([&] {
                QMutexLocker lock(&mutex);
                open = true;
                changed.wakeAll();
            });
            log.post("0");
            {
                QMutexLocker lock(&mutex);
                while (!entered)
                    QVERIFY(changed.wait(&mutex, QDeadlineTimer(5000)));
            }
            // "0" is inside the stalled sink: three lines wait, the rest are dropped.
            QElapsedTimer t;
            t.start();
            for (int i = 1; i < 100; ++i)
                log.post(QByteArray::number(i));
            QVERIFY(t.elapsed() < 1000);
            QCOMPARE(log.dropped(), quint64(96));
        }  // the gate opens, then the log writes what waits
        QCOMPARE(written,
                 (QList<QByteArray>{"0", "1",
                                    "... 96 günlük satırı yazılamadı (günlük okunmuyordu)", "2",
                                    "3"}));
    }
};

QTEST_GUILESS_MAIN(TestAsyncLog)
#include "tst_asynclog.moc"
