#include "designfonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

const QList<DesignFont> &DesignFonts()
{
    static const QList<DesignFont> fonts = {
        {QStringLiteral("Tahoma"), QStringLiteral("Tahoma"),
         {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
          QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")}},
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), {}},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), {}},
    };
    return fonts;
}

bool InstallDesignFonts()
{
    bool complete = true;
    for (const DesignFont &font : DesignFonts()) {
        if (QFontDatabase::hasFamily(font.name))
            continue;  // the real font, or its stand-in registered before
        for (const QString &file : font.files) {
            if (QFile::exists(file))
                QFontDatabase::addApplicationFont(file);
        }
        if (!QFontDatabase::hasFamily(font.name)) {
            if (!QFont::substitutes(font.name).contains(font.standIn))
                QFont::insertSubstitution(font.name, font.standIn);
        }
        // Only fonts that were missing are counted. The check is on what QFont actually resolves
        // the name to, for example Arial resolving to Liberation Sans.
        complete = complete && QFontInfo(QFont(font.name)).family() == font.standIn;
    }
    return complete;
}
