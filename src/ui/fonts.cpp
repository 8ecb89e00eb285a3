#include "ui/fonts.h"

#include <QFontDatabase>

namespace ui {

const QStringList& stand_in_families() {
    static const QStringList families{
        QStringLiteral("SimSun"),
        QStringLiteral("AR PL UMing CN"),
        QStringLiteral("WenQuanYi Zen Hei"),
    };
    return families;
}

bool family_installed(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString resolve_font_family() {
    const QString documented = QString::fromUtf8(k_document_family);
    if (family_installed(documented)) return documented;
    for (const QString& f : stand_in_families()) {
        if (family_installed(f)) return f;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? QString{} : chinese.front();
}

QFont document_font(int point_size, int weight) {
    // The font database does not change while the program runs.
    static const QString family = resolve_font_family();
    QFont f;
    if (!family.isEmpty()) f.setFamilies({family});
    f.setPointSize(point_size);
    // Any weight below 700 draws Normal and 700 or more draws Bold, so 600 gives Normal.
    f.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    return f;
}

}  // namespace ui
