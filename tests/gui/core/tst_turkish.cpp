/*
 * Checks that the program's own start leaves Qt's formatting and Qt's stock dialogs in Turkish.
 * Number, date and size texts come from the default QLocale, and button and dialog texts come from
 * the installed translators. For the save dialog, a recording translator sits in front of the
 * others while the dialog is built and shown. Every request it logs must then be answered by Qt's
 * Turkish base catalogue or by the program's supplement. The dialog's cell texts and column widths
 * are checked as well.
 */
#include "application.h"
#include "datepicker.h"
#include "designfonts.h"
#include "excelsaver.h"
#include "numberformat.h"
#include "qtturkish.h"
#include "savefiledialog.h"
#include "warnings.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

// The program's start makes it Turkish whatever the machine says: the suite runs this under
// tr_TR, en_US and C (see CMakeLists.txt).
class TestTurkish : public QObject
{
    Q_OBJECT

    // Asked first by every translate() while installed; records the request and answers
    // nothing, so the catalogues behind it still answer.
    class Requests final : public QTranslator
    {
    public:
        // Each request is stored as a three-string list, so the set keeps each distinct context,
        // source and disambiguation once, however often the dialog asks.
        QString translate(const char *context, const char *source, const char *disambiguation,
                          int) const override
        {
            seen.insert({QString::fromUtf8(context), QString::fromUtf8(source),
                         QString::fromUtf8(disambiguation)});
            return QString();
        }
        bool isEmpty() const override { return false; }
        // This is mutable because translate() is const.
        mutable QSet<QStringList> seen;
    };

    // What Qt asked for that neither of the program's catalogues holds (a key name such as
    // "Alt" counts when the catalogue holds it, though Turkish writes it the same).
    static QStringList untranslated(const QSet<QStringList> &requests)
    {
        // Loads Qt's Turkish base catalogue from the Qt installation's translations path. If that
        // fails, the single returned entry names the problem, so the test fails with that text
        // instead of listing every string.
        QTranslator qt;
        if (!qt.load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return {QStringLiteral("qtbase_tr is missing")};
        const QtTurkishSupplement supplement;
        QStringList missing;
        for (const QStringList &r : requests) {
            const QByteArray context = r[0].toUtf8(), source = r[1].toUtf8(),
                             disambiguation = r[2].toUtf8();
            // An empty disambiguation is turned back into a null pointer, which matches how a
            // request without one arrived.
            const char *d = disambiguation.isEmpty() ? nullptr : disambiguation.constData();
            // A request counts as missing only when both catalogues return empty. It is listed as
            // context|source|disambiguation.
            if (qt.translate(context.constData(), source.constData(), d).isEmpty()
                && supplement.translate(context.constData(), source.constData(), d).isEmpty())
                missing << r.join(u'|');
        }
        return missing;
    }

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void amountsAndDatesAreTurkish_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        // Amounts group thousands with dots and use a comma for decimals, always with two
        // decimals: 1234567.5 becomes 1.234.567,50.
        QTest::newRow("amount") << FormatFloat(kAmountFormat, 2081.89) << "2.081,89";
        QTest::newRow("large amount") << FormatFloat(kAmountFormat, 1234567.5) << "1.234.567,50";
        QTest::newRow("short date")
            << QLocale().toString(QDate(2026, 12, 12), QLocale::ShortFormat) << "12.12.2026";
        QTest::newRow("month") << QLocale().monthName(3) << "Mart";
        // 1536 bytes divided by 1024 is 1.5, shown with one decimal and a comma in the traditional
        // binary units.
        QTest::newRow("data size")
            << QLocale().formattedDataSize(1536, 1, QLocale::DataSizeTraditionalFormat)
            << "1,5 kB";
    }
    void amountsAndDatesAreTurkish()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    void designFontsAreTheStandIns()
    {
        QVERIFY(InstallDesignFonts());
        for (const DesignFont &font : DesignFonts())
            QCOMPARE(QFontInfo(QFont(font.name)).family(), font.standIn);
    }

    void buttonsOfQtsDialogsAreTurkish()
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                             | QDialogButtonBox::Yes | QDialogButtonBox::No);
        QStringList texts;
        // The ampersand marks a mnemonic, so it is stripped before comparing.
        for (QAbstractButton *b : box.buttons())
            texts << b->text().remove(u'&');
        // The sort compares UTF-16 code units, so İ (U+0130) comes after every ASCII letter and
        // İptal sorts last.
        texts.sort();
        QCOMPARE(texts, QStringList({"Evet", "Hayır", "Tamam", "İptal"}));
    }

    // The "Excel Kaydet" dialog in its detail view over a folder and a file: every text Qt
    // asked for is Turkish, sizes and dates are the program's, and no column cuts them.
    void saveDialogHasNoEnglishWord()
    {
        // A folder and a 1536-byte file give one row of each kind. The file's size is expected to
        // read 1,5 kB, as in the data-size row.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Siparişler")));
        QFile file(dir.filePath(QStringLiteral("sepet.xlsx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1536, 'x'));
        file.close();
        // Read before the dialog opens, to build the expected date text.
        const QDateTime modified = QFileInfo(file).lastModified();

        Requests requests;
        // The recorder is installed before the dialog is built, so the strings asked for during
        // construction are logged too. It is removed before the function returns because it is a
        // local object.
        QCoreApplication::installTranslator(&requests);
        SaveFileDialog dialog(nullptr, ExcelSaver::dialogFilter());
        dialog.setDirectory(dir.path());
        dialog.setViewMode(QFileDialog::Detail);
        dialog.resize(800, 500);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeView *view = dialog.detailView();
        QVERIFY(view);
        QAbstractItemModel *model = view->model();
        // The file system model fills in asynchronously, so this polls until both entries are
        // listed.
        QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);
        QMap<QString, QStringList> rows;
        for (int r = 0; r < 2; ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << model->index(r, c, view->rootIndex()).data().toString();
            // Rows are keyed by their name cell, so the checks do not depend on the order of the
            // listing.
            rows.insert(cells.first(), cells);
        }
        QStringList captions;
        for (int c = 0; c < 4; ++c)
            captions << model->headerData(c, Qt::Horizontal).toString();
        for (QWidget *w : dialog.findChildren<QWidget *>())
            (void)w->toolTip();
        QCoreApplication::processEvents();
        QCoreApplication::removeTranslator(&requests);

        QCOMPARE(captions, QStringList({"Ad", "Boyut", "Tür", "Değiştirilme Tarihi"}));
        QCOMPARE(rows.value("Siparişler").value(2), QStringLiteral("Klasör"));
        // A folder has no size, so its size cell must be empty.
        QCOMPARE(rows.value("Siparişler").value(1), QString());
        QCOMPARE(rows.value("sepet.xlsx").value(1), QStringLiteral("1,5 kB"));
        QCOMPARE(rows.value("sepet.xlsx").value(3),
                 QLocale(QLocale::Turkish, QLocale::Turkey)
                     .toString(modified, QStringLiteral("dd.MM.yyyy HH:mm")));
        const QStringList missing = untranslated(requests.seen);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        // The call goes through the QAbstractItemView base, where sizeHintForColumn is public;
        // QTreeView declares its override protected.
        const QAbstractItemView *cells = view;  // the widths its cells ask for
        // The name column is not checked. Size, type and date must each be at least as wide as
        // their widest cell, so none of them is elided.
        for (int c = 1; c < 4; ++c)
            QVERIFY2(view->columnWidth(c) >= cells->sizeHintForColumn(c),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(captions[c])
                                    .arg(view->columnWidth(c))
                                    .arg(cells->sizeHintForColumn(c))));
        QStringList buttons;
        for (const QPushButton *b : dialog.findChildren<QPushButton *>())
            buttons << b->text().remove(u'&');
        QVERIFY2(buttons.contains("Kaydet") && buttons.contains("İptal"),
                 qPrintable(buttons.join(u',')));
    }
};

int main(int argc, char **argv)
{
    TelvinApplication app(argc, argv);  // the program's own start, nothing set by the test
    TestTurkish test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_turkish.moc"
