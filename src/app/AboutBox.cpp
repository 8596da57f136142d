#include "app/AboutBox.h"

#include "app/AppIdentity.h"
#include "core/Localized.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace AboutBox {

void show(QWidget* parent) {
    const QString name = AppIdentity::displayName();
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(localized(QStringLiteral("app.about"), name));
    box.setIconPixmap(AppIdentity::icon().pixmap(64, 64));
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()));
    box.setInformativeText(localized(QStringLiteral("app.about_version"), QCoreApplication::applicationVersion()));
    QPushButton* ok = box.addButton(localized(QStringLiteral("common.ok")), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // A message box sizes itself to its texts and ignores a minimum width; a spacer across its grid holds it open.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(minimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    box.exec();
}

}  // namespace AboutBox
