/*
 * Keeps at most one Qt base-translation catalogue installed in the application. The catalogue is
 * replaced on each language switch and removed when this object is destroyed.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

TQtTranslations::~TQtTranslations()
{
    if (FTranslator)
        QCoreApplication::removeTranslator(FTranslator.get());
}

bool TQtTranslations::Use(const QString& aCode)
{
    // The previous catalogue goes first, so a failed load leaves none installed and Qt shows its
    // English source texts.
    if (FTranslator) {
        QCoreApplication::removeTranslator(FTranslator.get());
        FTranslator.reset();
    }
    // An empty code or English needs no catalogue and counts as success.
    if (aCode.isEmpty() || aCode == QLatin1String("en"))
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + aCode,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    FTranslator = std::move(translator);
    return true;
}
