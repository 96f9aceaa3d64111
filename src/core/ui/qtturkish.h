#pragma once

#include <QTranslator>

// Qt's own texts that Qt's Turkish catalogue (qtbase_tr) lacks, so the file dialog and the
// other windows of Qt's speak Turkish throughout. Installed beside the catalogue.
class QtTurkishSupplement final : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};
