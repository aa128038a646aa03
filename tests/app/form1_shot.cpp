// A small tool: shows the window and saves a picture of it (and of its icon, 256 pixels) as PNG.
// Usage: velmorix_form1_shot [--search] WINDOW.png [ICON.png [MENU.png]]
// (--search: the months 01 to 03 searched first, from $VELMORIX_SERVICE; MENU: the Advanced/Other
// menu, opened)
#include "app/Form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool bSearch = args.size() > 1 && args.at(1) == u"--search";
    if (bSearch)
        args.removeAt(1);
    if (args.size() < 2)
        return 2;
    velmorix::Form1 form;
    form.show();
    int status = 1;
    QTimer::singleShot(500, &form, [&] {
        if (bSearch) {
            // The click returns when the search has ended: the run waits inside it.
            form.findChild<QLineEdit *>(QStringLiteral("ToMonthEdit"))->setText(QStringLiteral("03"));
            form.findChild<QPushButton *>(QStringLiteral("SearchButton"))->click();
        }
        status = form.grab().save(args.at(1)) ? 0 : 1;
        if (args.size() > 2)
            form.windowIcon().pixmap(QSize(256, 256), 1.0).save(args.at(2));
        if (args.size() > 3) {
            auto *menu = form.findChild<QMenu *>(QStringLiteral("advanced"));
            menu->popup(form.mapToGlobal(QPoint(0, 0)));
            QTimer::singleShot(300, menu, [menu, &app, path = args.at(3)] {
                menu->grab().save(path);
                app.quit();
            });
            return;
        }
        app.quit();
    });
    app.exec();
    return status;
}
