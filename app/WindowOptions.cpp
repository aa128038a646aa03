// Qt's own window options, as QGuiApplication and QApplication read them from the arguments.
#include "app/WindowOptions.h"

namespace velmorix {

namespace {

const QStringList &valueOptions()
{
    static const QStringList options = {QStringLiteral("-platform"),
                                        QStringLiteral("-platformpluginpath"),
                                        QStringLiteral("-platformtheme"),
                                        QStringLiteral("-plugin"),
                                        QStringLiteral("-qwindowgeometry"),
                                        QStringLiteral("-qwindowicon"),
                                        QStringLiteral("-qwindowtitle"),
                                        QStringLiteral("-session"),
                                        QStringLiteral("-display"),
                                        QStringLiteral("-geometry"),
                                        QStringLiteral("-style"),
                                        QStringLiteral("-stylesheet"),
                                        QStringLiteral("-name"),
                                        QStringLiteral("-title"),
                                        QStringLiteral("-qmljsdebugger")};
    return options;
}

const QStringList &flagOptions()
{
    static const QStringList options = {QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                        QStringLiteral("-nograb"), QStringLiteral("-dograb"),
                                        QStringLiteral("-sync")};
    return options;
}

} // namespace

bool isWindowValueOption(const QString &strArgument)
{
    return valueOptions().contains(strArgument);
}

qsizetype windowOptionLength(const QStringList &arguments, qsizetype i)
{
    const QString &arg = arguments.at(i);
    if (flagOptions().contains(arg))
        return 1;
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    if (eq > 0 && valueOptions().contains(arg.left(eq)))
        return 1;
    if (valueOptions().contains(arg) && i + 1 < arguments.size())
        return 2;
    return 0;
}

} // namespace velmorix
