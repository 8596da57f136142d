#pragma once

class QWidget;

// The About box: the application's icon, name and version, with an OK button in the UI language.
namespace AboutBox {

void show(QWidget* parent = nullptr);

// The box is at least this wide, so its title and texts are never cut.
constexpr int minimumWidth = 360;

}  // namespace AboutBox
