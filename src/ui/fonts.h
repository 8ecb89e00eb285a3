#pragma once

// The font of every window of the program: 宋体, 9 point, character set 134 (GB2312). Where 宋体
// is not installed an installed Chinese face stands in, the closest first.

#include <QFont>
#include <QString>
#include <QStringList>

namespace ui {

inline constexpr const char* k_document_family = "宋体";

// The faces that stand in for 宋体, best first: its Latin name, then the Ming (Song) face of
// fonts-arphic-uming, then the sans-serif face of fonts-wqy-zenhei.
[[nodiscard]] const QStringList& stand_in_families();

// Whether the font database knows this family (case is ignored).
[[nodiscard]] bool family_installed(const QString& family);

// The installed family that draws the documented font: 宋体 itself when installed, else the
// first stand-in that is, else any face that writes simplified Chinese; empty when there is none.
// Needs a running QGuiApplication.
[[nodiscard]] QString resolve_font_family();

// The documented font in the resolved family; weight in the runtime's scale (400 normal, 700
// bold).
[[nodiscard]] QFont document_font(int point_size = 9, int weight = 400);

}  // namespace ui
