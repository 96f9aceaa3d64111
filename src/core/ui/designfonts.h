#pragma once

#include <QString>
#include <QStringList>

// The windows name Windows fonts (Tahoma, Arial, Courier New). Each is mapped to a free font
// of Debian's that keeps its metrics, so captions measure the same on every machine:
// Tahoma to Wine's Tahoma (fonts-wine, registered from its files, which fontconfig does not
// index), Arial and Courier New to Liberation Sans and Mono (fonts-liberation2). A machine
// that has the real font keeps it.
struct DesignFont
{
    QString name;      // as the windows ask for it
    QString standIn;   // the free font used where the real one is missing
    QStringList files; // font files to register when the stand-in is not indexed
};

const QList<DesignFont> &DesignFonts();

// Registers and maps every design font; false when a stand-in is missing (setup and the
// client package install them). The application object calls it at start.
bool InstallDesignFonts();
