#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// The symbols the views name, each drawn with an icon of the freedesktop icon theme that the
// application installs (Adwaita). One table: a new symbol gets its line here.
namespace SystemSymbols {

inline const QString themeName = QStringLiteral("Adwaita");

// Symbol name and icon name, in the table's order.
const std::vector<std::pair<QString, QString>>& table();

// The icon name of `symbol`; "image-missing" for a symbol the table does not hold.
QString iconName(QStringView symbol);

}  // namespace SystemSymbols
