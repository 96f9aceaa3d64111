#include "application.h"

#include "hooks.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TelvinApplication::TelvinApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Amounts follow the user's locale; a machine with none set (the "C" locale) is taken
    // to be Turkish, as the program's users are.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    InstallQtTranslations();
}

bool InstallQtTranslations()
{
    // The program speaks Turkish whatever the machine's language, so Qt's own file dialogs,
    // standard buttons and edit menus do too.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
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
