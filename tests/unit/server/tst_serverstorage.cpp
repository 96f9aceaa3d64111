/*
 * Runs the same checks against the storage behind the server: an SQLite file by default, or
 * PostgreSQL databases when TELVIN_TEST_STORAGE says so. freshStorage gives each test an empty
 * database, secondOn opens a second storage on that database as another server process would, and
 * accountWithStock seeds an account and numbered stock items. Search tests cover word folding,
 * caps, code order and large answers read back row by row. The remaining tests race threads or two
 * storages against each other and check that orders, basket lines, back-order balances and web
 * sessions stay consistent.
 */
#include "answerfields.h"
#include "pgcluster.h"
#include "pgstorage.h"
#include "searchtext.h"
#include "sparethread.h"
#include "sqlitestorage.h"
#include "storageerror.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

class TestServerStorage : public QObject
{
    Q_OBJECT

private slots:
    void foldsLikeTheSearchBox_data();
    void foldsLikeTheSearchBox();
    void searchMatchesEveryWord_data();
    void searchMatchesEveryWord();
    void searchHonoursLimitAndKeepsColumnsWhenEmpty();
    void searchKeepsCodeOrderThroughStockChanges();
    void largeAnswersComeWholeAndInOrder();
    void spareThreadTakesOneJobAtATime();
    void connectionsPerThreadSeeEachOthersWrites();
    void ordersFromTwoServersTakeEachLineOnce();
    void sameStockAddedTwiceKeepsOneLine();
    void backOrderChangesFromTwoServersSeeEachOther();
    void webSessionsAreSharedByServers();

private:
    // A fresh empty storage: an SQLite file, or with TELVIN_TEST_STORAGE=postgresql a new
    // database on a cluster the suite starts once.
    std::unique_ptr<Storage> freshStorage()
    {
        // Only the exact value postgresql selects PostgreSQL; any other value, or none, gives
        // SQLite.
        if (qgetenv("TELVIN_TEST_STORAGE") == "postgresql") {
            // The cluster starts on the first PostgreSQL request and stays up for the rest of the
            // suite; qFatal ends the run, since every later test would need it.
            if (!m_cluster) {
                m_cluster = std::make_unique<PgCluster>();
                if (!m_cluster->start())
                    qFatal("%s", qPrintable(m_cluster->error()));
            }
            // The pre-increment names the databases t1, t2 and so on, so no two tests share data.
            return std::make_unique<PgStorage>(
                m_cluster->createDatabase(QStringLiteral("t%1").arg(++m_databases)));
        }
        // The directory is kept in m_dirs so the file outlives this call; QTemporaryDir deletes
        // its directory when destroyed.
        m_dirs.push_back(std::make_unique<QTemporaryDir>());
        return std::make_unique<SqliteStorage>(m_dirs.back()->filePath(QStringLiteral("t.db")));
    }

    // A second storage on the same database, as a second server process would open it.
    std::unique_ptr<Storage> secondOn(Storage &storage)
    {
        // The pointer cast yields null for an SQLite storage, which then takes the reference cast
        // below; a storage of neither type makes that cast throw std::bad_cast.
        if (auto *pg = dynamic_cast<PgStorage *>(&storage))
            return std::make_unique<PgStorage>(pg->uri());
        return std::make_unique<SqliteStorage>(dynamic_cast<SqliteStorage &>(storage).path());
    }

    // Null until the first PostgreSQL storage is asked for.
    std::unique_ptr<PgCluster> m_cluster;
    int m_databases = 0;
    // Holds every temporary directory until the test object is destroyed.
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;

    // An account with stock items 1..stockItems, for the tests of two servers at once.
    int accountWithStock(Storage &storage, const QString &code, int stockItems)
    {
        AccountRecord account;
        account.code = code;
        // The id returned here is what basket lines and orders use as their account id.
        const int carino = storage.insertAccount(account);
        std::vector<StockRecord> items;
        // Stock ids run from 1 to stockItems with codes K-1, K-2 and so on, so callers must pick
        // stock ids in that range.
        for (int i = 1; i <= stockItems; ++i)
            items.push_back(
                item(i, QStringLiteral("K-%1").arg(i), QStringLiteral("PARÇA %1").arg(i)));
        storage.saveStock(items);
        return carino;
    }
    static BasketLineRecord basketLine(int carino, int stockId, double quantity, int selected)
    {
        BasketLineRecord b;
        b.accountId = carino;
        b.stockId = stockId;
        b.selected = selected;
        b.amounts.quantity = quantity;
        b.amounts.unitPrice = 10;
        return b;
    }

    StockRecord item(int id, const QString &code, const QString &name, const QString &oem = {})
    {
        StockRecord s;
        s.id = id;
        s.code = code;
        s.name = name;
        // Only the first OEM slot is filled; with the default argument it stays empty.
        s.oem[0] = oem;
        s.make = QStringLiteral("TORVA");
        return s;
    }
};

void TestServerStorage::foldsLikeTheSearchBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("turkish letters") << QStringLiteral("Fren Diski Ön Şğüçı")
                                     << QStringLiteral("FREN DISKI ON SGUCI");
    QTest::newRow("capital dotted i") << QStringLiteral("DİSKİ") << QStringLiteral("DISKI");
    QTest::newRow("code separators kept") << QStringLiteral("04465-0d010")
                                          << QStringLiteral("04465-0D010");
}

void TestServerStorage::foldsLikeTheSearchBox()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(SearchText::fold(text), folded);
}

void TestServerStorage::searchMatchesEveryWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("typed without Turkish letters") << QStringLiteral("FREN DISKI")
                                                   << QList<int>{1, 2};
    QTest::newRow("blanks around") << QStringLiteral("   FREN DISKI  ") << QList<int>{1, 2};
    QTest::newRow("every word must match") << QStringLiteral("FREN ARKA") << QList<int>{2};
    // Typed without its dash, the code still matches the stored 04465-0D010, so separators do not
    // decide the match.
    QTest::newRow("code without separators") << QStringLiteral("044650D010")
                                             << QList<int>{1};
    QTest::newRow("code with separators") << QStringLiteral("04465-0D010") << QList<int>{1};
    // With its dash removed, item 3's OEM number reads 7712345, which begins with the typed 77123.
    QTest::newRow("oem number part") << QStringLiteral("77123") << QList<int>{3};
    QTest::newRow("short word filters") << QStringLiteral("FILTRE 9") << QList<int>{3};
    // Both words are short: ON comes from item 1's folded name and 0D from its code, while item 2
    // has neither.
    QTest::newRow("only short words") << QStringLiteral("ON 0D") << QList<int>{1};
    // The leading quote must reach the query as plain text, not as syntax, and the result matches
    // that of FREN alone.
    QTest::newRow("quote in text is no syntax") << QStringLiteral("\"FREN") << QList<int>{1, 2};
    QTest::newRow("no match") << QStringLiteral("AMORTISOR") << QList<int>{};
}

void TestServerStorage::searchMatchesEveryWord()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, ids);
    auto owned = freshStorage();
    Storage &storage = *owned;
    storage.saveStock({item(1, QStringLiteral("04465-0D010"), QStringLiteral("FREN DİSKİ ÖN")),
                       item(2, QStringLiteral("04466-12345"), QStringLiteral("FREN DİSKİ ARKA")),
                       item(3, QStringLiteral("Y-900"), QStringLiteral("YAĞ FİLTRESİ 9"),
                            QStringLiteral("77-12345"))});
    auto rows = storage.searchStock(SearchText::words(typed), 100);
    QList<int> found;
    // The ids are collected in answer order and compared as a list, so order counts; here codes
    // 04465 and 04466 put ids 1 and 2 in that order.
    for (int r = 0; r < rows->RecordCount(); ++r)
        found << int(rows->FieldByName(QStringLiteral("STOK_STOKNO")).intAt(r));
    QCOMPARE(found, ids);
}

void TestServerStorage::searchHonoursLimitAndKeepsColumnsWhenEmpty()
{
    auto owned = freshStorage();
    Storage &storage = *owned;
    std::vector<StockRecord> items;
    for (int i = 1; i <= 50; ++i)
        items.push_back(item(i, QStringLiteral("K-%1").arg(i), QStringLiteral("BUJİ")));
    storage.saveStock(items);
    // Fifty items match and the cap of 20 cuts the answer to 20.
    QCOMPARE(storage.searchStock({QStringLiteral("BUJI")}, 20)->RecordCount(), 20);
    // An answer cut at the cap says so, through the index and through the short-word filter;
    // one that holds every match, even exactly at the cap, does not.
    for (const QString &word : {QStringLiteral("BUJI"), QStringLiteral("BU")}) {
        QVERIFY(storage.searchStock({word}, 20)->truncated());
        // Exactly fifty matches at a cap of fifty hold every match, so the answer is not marked
        // truncated.
        QVERIFY(!storage.searchStock({word}, 50)->truncated());
        QVERIFY(!storage.searchStock({word}, 100)->truncated());
    }

    // Renaming an item keeps the index in step.
    items[0].name = QStringLiteral("TERMOSTAT");
    storage.saveStock({items[0]});
    // Item 1 no longer matches after its rename, which leaves 49 of the 50.
    QCOMPARE(storage.searchStock({QStringLiteral("BUJI")}, 100)->RecordCount(), 49);
    QCOMPARE(storage.searchStock({QStringLiteral("TERMOSTAT")}, 100)->RecordCount(), 1);

    auto none = storage.searchStock({QStringLiteral("XYZXYZ")}, 100);
    QCOMPARE(none->RecordCount(), 0);
    // An empty answer still carries every stock column, so a reader can look fields up by name
    // without a special case.
    QCOMPARE(none->FieldDefs().size(), AnswerFields::stockFields().size());
    QVERIFY(none->FindField(QStringLiteral("IND1")));
}

void TestServerStorage::searchKeepsCodeOrderThroughStockChanges()
{
    auto owned = freshStorage();
    Storage &storage = *owned;
    // Reads each row's code from the BARKOD column, in answer order.
    auto codes = [&storage](const QString &word, int limit) {
        QStringList out;
        auto rows = storage.searchStock({word}, limit);
        for (int r = 0; r < rows->RecordCount(); ++r)
            out << rows->FieldByName(QStringLiteral("BARKOD")).stringAt(r);
        return out;
    };
    // Ids run against the code order, so a cap by id would keep the wrong rows.
    storage.saveStock({item(1, QStringLiteral("K-4"), QStringLiteral("BALATA ÖN")),
                       item(2, QStringLiteral("K-3"), QStringLiteral("BALATA ARKA")),
                       item(3, QStringLiteral("K-2"), QStringLiteral("BALATA SOL")),
                       item(4, QStringLiteral("K-1"), QStringLiteral("BALATA SAĞ"))});
    // The codes sort against the ids: a cap of 2 by code keeps ids 4 and 3 (K-1, K-2), where a cap
    // by id would have kept K-4 and K-3.
    QCOMPARE(codes(QStringLiteral("BALATA"), 2), (QStringList{"K-1", "K-2"}));
    QCOMPARE(codes(QStringLiteral("BALATA"), 10), (QStringList{"K-1", "K-2", "K-3", "K-4"}));

    // A new item and a changed code take their places in the next search.
    storage.saveStock({item(5, QStringLiteral("A-9"), QStringLiteral("BALATA YENİ"))});
    // A-9 sorts before every K code, so it pushes K-2 out of the first two.
    QCOMPARE(codes(QStringLiteral("BALATA"), 2), (QStringList{"A-9", "K-1"}));
    storage.saveStock({item(1, QStringLiteral("A-1"), QStringLiteral("BALATA ÖN"))});
    // Saving id 1 again replaces K-4 with A-1 rather than adding a row, so five codes remain and
    // K-4 is gone.
    QCOMPARE(codes(QStringLiteral("BALATA"), 10),
             (QStringList{"A-1", "A-9", "K-1", "K-2", "K-3"}));
    // Only short words (no index) keep the order and the cap too.
    QCOMPARE(codes(QStringLiteral("K"), 3), (QStringList{"K-1", "K-2", "K-3"}));
    // A long and a short word; names come back as stored.
    auto rows = storage.searchStock({QStringLiteral("BALATA"), QStringLiteral("S")}, 10);
    // S matches the folded SAG and SOL; in code order SAĞ (K-1) comes before SOL (K-2).
    QCOMPARE(rows->RecordCount(), 2);
    // The name comes back with its Turkish letters, not in folded form.
    QCOMPARE(rows->FieldByName(QStringLiteral("ADI")).stringAt(0), QStringLiteral("BALATA SAĞ"));
    QCOMPARE(rows->FieldByName(QStringLiteral("ADI")).stringAt(1), QStringLiteral("BALATA SOL"));
}

void TestServerStorage::largeAnswersComeWholeAndInOrder()
{
    // Big enough to be read in two halves on two connections.
    auto owned = freshStorage();
    Storage &storage = *owned;
    // Each code is count - i padded to five digits, so id 1 gets K-04998 and id 4999 gets K-00000,
    // putting id order opposite to code order.
    const int count = 4999;
    std::vector<StockRecord> items;
    for (int i = 1; i <= count; ++i)
        items.push_back(item(i, QStringLiteral("K-%1").arg(count - i, 5, 10, QLatin1Char('0')),
                             QStringLiteral("DİSK %1").arg(i)));
    storage.saveStock(items);
    // The same search is repeated, and each round must return the whole answer again.
    for (int round = 0; round < 3; ++round) {
        auto rows = storage.searchStock({QStringLiteral("DISK")}, 10000);
        QCOMPARE(rows->RecordCount(), count);
        for (int r = 0; r < count; ++r) {
            const int id = int(rows->FieldByName(QStringLiteral("STOK_STOKNO")).intAt(r));
            // Row r holds id count - r: row 0 is id 4999 with code K-00000, and the last row is id
            // 1.
            QCOMPARE(id, count - r);
            QCOMPARE(rows->FieldByName(QStringLiteral("ADI")).stringAt(r),
                     QStringLiteral("DİSK %1").arg(id));
        }
    }
    // A cap of 3000, below the 4999 matches, cuts the answer exactly at the cap.
    QCOMPARE(storage.searchStock({QStringLiteral("DISK")}, 3000)->RecordCount(), 3000);

    // Callers at once: one of them gets the spare thread, the others read alone.
    std::atomic<int> whole{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&storage, &whole] {
            for (int i = 0; i < 3; ++i) {
                auto rows = storage.searchStock({QStringLiteral("DISK")}, 10000);
                const Field &id = rows->FieldByName(QStringLiteral("STOK_STOKNO"));
                whole += rows->RecordCount() == count && id.intAt(0) == count
                         && id.intAt(count / 2) == count - count / 2 && id.intAt(count - 1) == 1;
            }
        });
    for (auto &t : callers)
        t.join();
    // Three callers with three searches each make nine whole answers.
    QCOMPARE(whole.load(), 9);
}

void TestServerStorage::spareThreadTakesOneJobAtATime()
{
    SpareThread spare;
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    // The job spins until release is set, so the thread is surely busy when the next tryStart
    // comes.
    QVERIFY(spare.tryStart([&] {
        while (!release)
            std::this_thread::yield();
        ++ran;
    }));
    // A refused job never runs; had it run, ran would have jumped by 100.
    QVERIFY(!spare.tryStart([&] { ran += 100; }));  // busy: the caller does its own work
    release = true;
    // Waits for the first job to finish before the count is read.
    spare.wait();
    QCOMPARE(ran.load(), 1);
    // A failing job reports to the waiter, and the thread stays usable.
    QVERIFY(spare.tryStart([] { throw StorageError(QStringLiteral("kırık")); }));
    // The job's exception comes out of wait on the caller's thread.
    QVERIFY_THROWS_EXCEPTION(StorageError, spare.wait());
    QVERIFY(spare.tryStart([&] { ++ran; }));
    spare.wait();
    QCOMPARE(ran.load(), 2);
}

void TestServerStorage::connectionsPerThreadSeeEachOthersWrites()
{
    auto owned = freshStorage();
    Storage &storage = *owned;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&storage, t] {
            for (int i = 0; i < 25; ++i)
                storage.setSetting(QStringLiteral("k%1_%2").arg(t).arg(i), QStringLiteral("v"));
        });
    for (auto &t : threads)
        t.join();
    int found = 0;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            found += storage.setting(QStringLiteral("k%1_%2").arg(t).arg(i)) == "v";
    // All 100 writes from the four threads must be visible to the main thread afterwards.
    QCOMPARE(found, 100);
}

void TestServerStorage::ordersFromTwoServersTakeEachLineOnce()
{
    auto owned = freshStorage();
    Storage &first = *owned;
    auto second = secondOn(first);
    const int carino = accountWithStock(first, QStringLiteral("120.01.001"), 40);
    // Rounds of a basket filled and then ordered by both servers at the same moment: every
    // line goes into exactly one order, and the other server's order finds nothing (0).
    int lines = 0;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 4; ++i) {
            // The modulo gives four different stock ids in each round and cycles through 1..40,
            // because a stock added twice merges into one line and would break the line count.
            first.insertBasketLine(basketLine(carino, 1 + (round * 4 + i) % 40, 1, 1));
            ++lines;
        }
        OrderRecord order;
        order.accountId = carino;
        // Each thread writes only its own slot, and both are read after the joins.
        int ids[2] = {0, 0};
        std::thread a([&] { ids[0] = first.placeOrder(order); });
        std::thread b([&] { ids[1] = second->placeOrder(order); });
        a.join();
        b.join();
        // The inequality of the two positive tests holds only when exactly one server got an order
        // id.
        QVERIFY2((ids[0] > 0) != (ids[1] > 0),
                 qPrintable(QStringLiteral("%1 %2").arg(ids[0]).arg(ids[1])));
        // The basket is empty after every round, whichever server took it.
        QCOMPARE(first.basketLineCount(carino), 0);
    }
    auto orders = first.orders(carino);
    // Ten rounds give ten orders, one per round.
    QCOMPARE(orders->RecordCount(), 10);
    int ordered = 0;
    QSet<int> seen;
    for (int r = 0; r < orders->RecordCount(); ++r) {
        const int id = int(orders->FieldByName(QStringLiteral("IDNO")).intAt(r));
        auto orderLines = first.orderLines(id);
        for (int l = 0; l < orderLines->RecordCount(); ++l) {
            const int line = int(orderLines->FieldByName(QStringLiteral("SIRANO")).intAt(l));
            QVERIFY2(!seen.contains(line), "a basket line went into two orders");
            seen.insert(line);
            ++ordered;
        }
    }
    // All 40 lines inserted over the ten rounds turn up in exactly one order each.
    QCOMPARE(ordered, lines);
}

// A stock added again, or by two servers at the same moment, stays one line: the later
// add replaces its amounts and keeps its selection.
void TestServerStorage::sameStockAddedTwiceKeepsOneLine()
{
    auto owned = freshStorage();
    Storage &first = *owned;
    auto second = secondOn(first);
    const int carino = accountWithStock(first, QStringLiteral("120.01.002"), 1);
    const auto line = [carino](double quantity, int selected) {
        return basketLine(carino, 1, quantity, selected);
    };
    const int id = first.insertBasketLine(line(1, 0));
    // The second add returns the first line's id instead of making a new line.
    QCOMPARE(second->insertBasketLine(line(5, 1)), id);
    QCOMPARE(first.basketLineCount(carino), 1);
    // The quantity is replaced by the later add, 5 instead of 1, while the selection stays at the
    // first add's 0.
    QCOMPARE(first.basketLine(id)->amounts.quantity, 5.0);
    QCOMPARE(first.basketLine(id)->selected, 0);
    for (int round = 0; round < 20; ++round) {
        first.deleteBasket(carino);
        int ids[2] = {0, 0};
        std::thread a([&] { ids[0] = first.insertBasketLine(line(2, 1)); });
        std::thread b([&] { ids[1] = second->insertBasketLine(line(3, 1)); });
        a.join();
        b.join();
        // The two concurrent adds must land on one line and get its id back.
        QCOMPARE(ids[0], ids[1]);
        QCOMPARE(first.basketLineCount(carino), 1);
    }
}

// A balance cancelled on one server while another lowers it stays cancelled: each change
// reads the line inside its transaction and changes only an open balance.
void TestServerStorage::backOrderChangesFromTwoServersSeeEachOther()
{
    auto owned = freshStorage();
    Storage &first = *owned;
    auto second = secondOn(first);
    const int carino = accountWithStock(first, QStringLiteral("120.01.003"), 1);
    first.insertBasketLine(basketLine(carino, 1, 10, 1));
    OrderRecord order;
    order.accountId = carino;
    const int orderId = first.placeOrder(order);
    QVERIFY(orderId > 0);
    const int lineId
        = int(first.orderLines(orderId)->FieldByName(QStringLiteral("SIRANO")).intAt(0));
    // Reads the line inside its transaction and leaves any balance at or below 0 alone, so a
    // cancel cannot be undone by a later lower.
    const auto change = [lineId](Storage &storage, double open) {
        storage.transaction([&] {
            auto line = storage.orderLine(lineId);
            if (line->open <= 0)
                return;
            line->open = open;
            storage.updateOrderLine(*line);
        });
    };
    for (int round = 0; round < 20; ++round) {
        auto line = first.orderLine(lineId);
        // Every round reopens the balance at 10 before the race.
        line->open = 10;
        first.updateOrderLine(*line);
        std::thread cancel([&] { change(first, 0); });
        std::thread lower([&] { change(*second, 5); });
        cancel.join();
        lower.join();
        // Either order ends at 0: a cancel first makes the lower find nothing open, and a lower
        // first (to 5) is then cancelled.
        QCOMPARE(first.orderLine(lineId)->open, 0.0);
    }
}

// A browser signed in on one server is signed in on every server of the database, and a
// sign-out or the idle clean-up on one ends it on all.
void TestServerStorage::webSessionsAreSharedByServers()
{
    auto owned = freshStorage();
    Storage &first = *owned;
    auto second = secondOn(first);
    UserRecord dealer;
    dealer.name = QStringLiteral("WEB");
    dealer.password = QStringLiteral("x");
    const int id = first.insertUser(dealer);
    // The second storage reads the flag straight from the shared database.
    QVERIFY(!second->user(id)->webAccess);  // off until the operator allows it
    first.setUserWebAccess(id, true);
    QVERIFY(second->user(id)->webAccess);
    QVERIFY(second->userByName(QStringLiteral("WEB"))->webAccess);

    // The braces give key, user id, csrf token and last-seen time, which the reads below check
    // field by field.
    first.insertWebSession({QStringLiteral("h1"), id, QStringLiteral("c1"), 1000});
    first.insertWebSession({QStringLiteral("h2"), id, QStringLiteral("c2"), 1000});
    const auto seen = second->webSession(QStringLiteral("h1"));
    QVERIFY(seen);
    QCOMPARE(seen->userId, id);
    QCOMPARE(seen->csrf, QStringLiteral("c1"));
    QCOMPARE(seen->lastSeen, 1000.0);
    // Touching h1 on the second server moves its last-seen time to 2500, which the first server
    // then sees.
    second->touchWebSession(QStringLiteral("h1"), 2500);
    QCOMPARE(first.webSession(QStringLiteral("h1"))->lastSeen, 2500.0);
    // With 2000 as the cut, h2 (last seen at 1000) goes and h1 (2500) stays, so one session is
    // removed.
    QCOMPARE(first.deleteIdleWebSessions(2000), 1);  // h2, idle since 1000
    QVERIFY(!second->webSession(QStringLiteral("h2")));
    second->deleteWebSession(QStringLiteral("h1"));
    QVERIFY(!first.webSession(QStringLiteral("h1")));
}

QTEST_GUILESS_MAIN(TestServerStorage)
#include "tst_serverstorage.moc"
