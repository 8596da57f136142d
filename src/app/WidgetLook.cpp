#include "app/WidgetLook.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>

namespace WidgetLook {

namespace {

// Sets the font as each menu is polished; the per-class application font does not reach menus whose
// style hands them the platform's menu font.
class MenuFont : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* menu = qobject_cast<QMenu*>(watched)) menu->setFont(Theme::font(Theme::TextStyle::body));
        return false;
    }
};

}  // namespace

void apply() {
    static MenuFont* filter = nullptr;
    if (filter) return;
    filter = new MenuFont(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace WidgetLook
