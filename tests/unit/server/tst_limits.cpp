#include "loginthrottle.h"
#include "minuterate.h"

#include <QTest>

using namespace std::chrono_literals;

// The counters behind the server's limits, on a clock of the test's own.
class TestLimits : public QObject
{
    Q_OBJECT

private slots:
    void minuteRate()
    {
        MinuteRate rate(3, 4);
        const auto t0 = MinuteRate::Clock::time_point{} + 1h;
        for (int i = 0; i < 3; ++i)
            QVERIFY(rate.take("10.0.0.1", t0 + i * 1s));
        QVERIFY(!rate.take("10.0.0.1", t0 + 10s));        // its share of the minute
        QVERIFY(rate.take("10.0.0.2", t0 + 10s));         // another address is not affected
        QVERIFY(!rate.take("10.0.0.1", t0 + 59s));        // a refusal does not count...
        QVERIFY(rate.take("10.0.0.1", t0 + 60s + 1ms));   // ...and the first post has aged out
        QVERIFY(!rate.take("10.0.0.1", t0 + 60s + 2ms));

        // A flood of addresses: at most four are kept while they are all fresh.
        QVERIFY(rate.take("10.0.0.3", t0 + 61s));
        QVERIFY(rate.take("10.0.0.4", t0 + 61s));
        QVERIFY(!rate.take("10.0.0.5", t0 + 61s));
        QVERIFY(rate.take("10.0.0.5", t0 + 3min));       // once the others went quiet

        MinuteRate unlimited(0);
        for (int i = 0; i < 1000; ++i)
            QVERIFY(unlimited.take("10.0.0.1", t0));
    }

    void addressKeys_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("key");
        QTest::newRow("IPv4 whole") << "192.0.2.7" << "192.0.2.7";
        QTest::newRow("IPv6 by its /64") << "2001:db8:1:2:aaaa:bbbb:cccc:dddd"
                                         << "2001:db8:1:2::/64";
        QTest::newRow("another host of the same /64") << "2001:db8:1:2::1"
                                                      << "2001:db8:1:2::/64";
        QTest::newRow("the next /64") << "2001:db8:1:3::1" << "2001:db8:1:3::/64";
        QTest::newRow("IPv4 on an IPv6 socket") << "::ffff:192.0.2.7" << "::ffff:192.0.2.7";
    }
    void addressKeys()
    {
        QFETCH(QString, peer);
        QFETCH(QString, key);
        QCOMPARE(LoginThrottle::addressKey(peer), key);
    }

    void loginThrottleDoublesAndForgets()
    {
        LoginThrottle throttle;
        const auto t0 = LoginThrottle::Clock::time_point{} + 1h;
        QList<int> waits;
        for (int i = 0; i < 8; ++i)
            waits << throttle.failed("7", t0 + i * 1ms);
        QCOMPARE(waits, QList<int>({0, 0, 0, 0, 0, 2, 4, 8}));
        QCOMPARE(throttle.secondsBlocked("7", t0 + 1s), 8);
        QCOMPARE(throttle.secondsBlocked("8", t0), 0);  // every key counts for itself
        // Thirty quiet minutes: the failures are forgotten.
        QCOMPARE(throttle.failed("7", t0 + 31min), 0);
    }
};

QTEST_APPLESS_MAIN(TestLimits)
#include "tst_limits.moc"
