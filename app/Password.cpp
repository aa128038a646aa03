// The terminal's echo is off only while the password is typed; Ctrl+C in between puts it back
// before the program ends.
#include "app/Password.h"

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace velmorix {

namespace {

termios savedTerminal = {};
volatile sig_atomic_t echoOff = 0;

extern "C" void onPromptSignal(int signal)
{
    if (echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

QByteArray readLine()
{
    QByteArray line;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    c = 0;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

QByteArray readPassword(const QString &strPrompt)
{
    if (!isatty(STDIN_FILENO))
        return readLine();
    const QByteArray prompt = strPrompt.toUtf8();
    std::fwrite(prompt.constData(), 1, size_t(prompt.size()), stderr);
    std::fflush(stderr);
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return readLine();
    struct sigaction action = {};
    struct sigaction oldInt = {};
    struct sigaction oldTerm = {};
    action.sa_handler = onPromptSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    QByteArray password = readLine();
    if (echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoOff = 0;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return password;
}

} // namespace velmorix
