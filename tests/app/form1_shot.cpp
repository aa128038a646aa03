// A small tool: shows the window and saves a picture of it (and of its icon, enlarged) as PNG.
// Usage: velmorix_form1_shot WINDOW.png [ICON.png]
#include "app/Form1.h"
#include "app/WindowIcon.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    velmorix::Form1 form;
    form.show();
    int status = 1;
    QTimer::singleShot(500, &form, [&] {
        status = form.grab().save(args.at(1)) ? 0 : 1;
        if (args.size() > 2)
            velmorix::windowIconImage().scaled(256, 256).save(args.at(2));
        app.quit();
    });
    app.exec();
    return status;
}
