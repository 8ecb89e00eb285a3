#include "ui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

namespace {

// Loads `name` (without ".qm") from the first folder that holds it; the translator is owned by
// the application.
bool install(const QString& name, const QStringList& folders) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders) {
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    delete translator;
    return false;
}

}  // namespace

QStringList install_translations() {
    QStringList found;
    // The program's own texts are built into it.
    if (install(QStringLiteral("trq05_zh_CN"), {QStringLiteral(":/i18n")}))
        found << QStringLiteral("trq05_zh_CN");
    // Qt's: where this Qt keeps them (Debian: /usr/share/qt6/translations, package
    // qt6-translations-l10n), or beside the program's installed data.
    const QStringList qt_folders{
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(QStringLiteral("../share/trq05/translations")),
    };
    for (const QString& name : {QStringLiteral("qtbase_zh_CN"), QStringLiteral("qt_zh_CN")}) {
        if (install(name, qt_folders)) {
            found << name;
            break;  // qt_zh_CN is the older catalogue that includes qtbase's texts
        }
    }
    return found;
}

}  // namespace ui
