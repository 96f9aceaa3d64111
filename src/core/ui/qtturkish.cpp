#include "qtturkish.h"

#include <cstring>

namespace {

struct Text
{
    const char *context;
    const char *source;
    const char *turkish;
};

constexpr Text kTexts[] = {
    // Left to right: the layout direction Qt reads from every catalogue.
    {"QGuiApplication", "QT_LAYOUT_DIRECTION", "LTR"},
    // The file dialog's type column and its places.
    {"QAbstractFileIconProvider", "Folder", "Klasör"},
    {"QAbstractFileIconProvider", "Drive", "Sürücü"},
    {"QAbstractFileIconProvider", "File", "Dosya"},
    {"QAbstractFileIconProvider", "%1 File", "%1 Dosyası"},
    {"QShortcut", "Control", "Ctrl"},
};

}  // namespace

QString QtTurkishSupplement::translate(const char *context, const char *sourceText,
                                       const char *, int) const
{
    if (!context || !sourceText)
        return QString();
    for (const Text &t : kTexts) {
        if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, sourceText) == 0)
            return QString::fromUtf8(t.turkish);
    }
    return QString();
}
