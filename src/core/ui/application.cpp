#include "application.h"

#include "designfonts.h"
#include "hooks.h"
#include "qtturkish.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TelvinApplication::TelvinApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The program speaks Turkish whatever the machine's locale: amounts, dates and Qt's own
    // texts are the dealer's, on an English or unset machine too.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    InstallQtTranslations();
    InstallDesignFonts();
}

bool InstallQtTranslations()
{
    // The program speaks Turkish whatever the machine's language, so Qt's own file dialogs,
    // standard buttons and edit menus do too.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    static QtTurkishSupplement *supplement = nullptr;
    if (!supplement) {
        supplement = new QtTurkishSupplement(qApp);
        QCoreApplication::installTranslator(supplement);
    }
    auto *t = new QTranslator(qApp);
    if (!t->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

bool TelvinApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Platform::reportException(std::current_exception());
        return false;
    }
}
