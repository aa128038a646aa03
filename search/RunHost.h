// What a run needs of the window that started it. The window and the command line both provide one.
#pragma once

#include <QString>

namespace velmorix {

class RunHost {
public:
    virtual ~RunHost() = default;
    // bClear true: the log becomes strOutput; otherwise the same as Echo2.
    virtual void Echo(const QString &strOutput, bool bClear) = 0;
    // Appends to the log (replaced by a warning line once it holds 65000 characters).
    virtual void Echo2(const QString &strOutput) = 0;
    // Handles the pending events once, then sleeps msec milliseconds.
    virtual void Wait(int msec) = 0;
    // True once the user has asked the run to stop.
    virtual bool bCancel() const = 0;
    // A message box with one OK button and the application's title; returns once it is closed.
    virtual void MessageBox(const QString &strText) = 0;
    // The run's report cannot be written (strFile its full path, strReason what the system said);
    // the log has said so already. A host may tell the user again once the run is over.
    virtual void reportNotWritten(const QString &strFile, const QString &strReason)
    {
        (void)strFile;
        (void)strReason;
    }
};

} // namespace velmorix
