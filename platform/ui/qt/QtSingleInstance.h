// One instance of a program per user and display: a second start asks the running one to bring
// its windows to the front and ends, instead of opening a copy exactly over the first. A lock
// file decides which start runs (a lock left by a process that has gone is taken over); a local
// socket carries the request. Both lie in the user's runtime folder.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>

class CQtSingleInstance final {
public:
    enum class Start {
        FIRST,        // this process runs; it raises its windows whenever another start asks
        RAISED,       // another process runs and has raised its windows: end this one
        NO_ANSWER,    // another process holds the display but does not answer
        NOT_CHECKED,  // the runtime folder cannot be used: run without the check
    };

    // program names the instance; the display is the one the QApplication opened. Construct
    // after the QApplication.
    explicit CQtSingleInstance(const QString& program);
    CQtSingleInstance(const CQtSingleInstance&) = delete;
    CQtSingleInstance& operator=(const CQtSingleInstance&) = delete;

    Start Claim();
    // The process that holds the display, when Claim found another (0 when unknown).
    qint64 HolderPid() const { return holderPid; }

private:
    Start AskToRaise();
    void ServeRequest();

    QString socketPath;
    QLockFile lock;
    QLocalServer server;
    qint64 holderPid = 0;
};

// The name of this user's instance of program on the display the QApplication opened:
// "program-<platform>-<display>", with anything but letters, digits, '.', '_' and '-' made '_'.
QString InstanceName(const QString& program);
