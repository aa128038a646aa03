// A program run as a child for the whole-run timers (its wall and CPU time, its peak memory and
// its standard output), and the medians they print.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmorix::bench {

struct ChildResult {
    int status = -1;    // exit status, -1 when the child did not exit normally
    double seconds = 0; // wall time from spawn to reaped
    double cpuSeconds = 0;
    double peakRssMiB = 0;
    double stopSeconds = 0; // with a stop: from the signal to the end
    QByteArray out;
};

QByteArray readAll(const QString &path);
// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

// Runs program with args in the current folder, standard output to outPath (standard error to
// outPath + ".err"), and reaps it with its resource use (ru_maxrss of this child alone).
// With stopAfter > 0, the child gets SIGINT that many seconds after its start, and
// result.stopSeconds is the time from that signal to the child's end.
ChildResult runChild(const QString &program, const QStringList &args, const std::vector<QByteArray> &env,
                     const QString &outPath, double stopAfter = 0);

} // namespace velmorix::bench
