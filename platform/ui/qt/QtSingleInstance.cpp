// The lock that decides which start runs, and the request by which a later start raises it.
#include "platform/ui/qt/QtSingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include "platform/ui/qt/QtDialogWindow.h"

namespace {
constexpr char RAISE_REQUEST[] = "raise\n";
constexpr char RAISED_REPLY[] = "raised\n";
constexpr qint64 MAX_LINE = 64;
// A start that finds the lock taken waits this long for its holder to listen (it may have taken
// the lock a moment ago) and again for its answer, which it gives between two of its handlers.
constexpr int CONNECT_WAIT_MS = 10000;
constexpr int CONNECT_RETRY_MS = 100;
constexpr int ANSWER_WAIT_MS = 10000;

QString RuntimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString PathOf(const QString& program, const char* ending) {
    const QString folder = RuntimeFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + InstanceName(program) + ending;
}

// The display the platform shows windows on; the screen number of an X display is left out, as
// its screens are one desktop's.
QString DisplayName() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("xcb")) {
        static const QRegularExpression SCREEN(QStringLiteral("(:\\d+)\\.\\d+$"));
        return qEnvironmentVariable("DISPLAY").replace(SCREEN, QStringLiteral("\\1"));
    }
    if (platform.startsWith(QStringLiteral("wayland"))) {
        return qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    }
    return QString();
}

// The main window out of the taskbar, and the window in front (a modal dialog or box over it)
// raised and given the focus.
void RaiseWindows() {
    CQtDialogWindow* main = CQtDialogWindow::MainWindow();
    if (main == nullptr) {
        return;
    }
    main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->raise();
    QWidget* front = QApplication::activeModalWidget();
    front = front != nullptr ? front : main;
    front->raise();
    front->activateWindow();
}
}  // namespace

QString InstanceName(const QString& program) {
    QString name = program + u'-' + QGuiApplication::platformName();
    if (const QString display = DisplayName(); !display.isEmpty()) {
        name += u'-' + display;
    }
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
}

CQtSingleInstance::CQtSingleInstance(const QString& program)
    : socketPath(PathOf(program, ".socket")), lock(PathOf(program, ".lock")) {
    // Only a lock whose process has gone is stale, however long the program has run.
    lock.setStaleLockTime(0);
}

CQtSingleInstance::Start CQtSingleInstance::Claim() {
    if (socketPath.isEmpty() || !QDir().mkpath(RuntimeFolder())) {
        return Start::NOT_CHECKED;
    }
    if (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError) {
            return Start::NOT_CHECKED;
        }
        QString host;
        QString application;
        lock.getLockInfo(&holderPid, &host, &application);
        return AskToRaise();
    }
    // A socket still there is a crashed process's: the lock was free.
    QLocalServer::removeServer(socketPath);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (server.listen(socketPath)) {
        QObject::connect(&server, &QLocalServer::newConnection, [this] { ServeRequest(); });
    }
    return Start::FIRST;
}

CQtSingleInstance::Start CQtSingleInstance::AskToRaise() {
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(CONNECT_RETRY_MS)) {
            break;
        }
        if (waited.elapsed() >= CONNECT_WAIT_MS) {
            return Start::NO_ANSWER;
        }
        QThread::msleep(CONNECT_RETRY_MS);
    }
    socket.write(RAISE_REQUEST);
    if (!socket.waitForBytesWritten(ANSWER_WAIT_MS)) {
        return Start::NO_ANSWER;
    }
    while (!socket.canReadLine() && socket.waitForReadyRead(ANSWER_WAIT_MS)) {
    }
    return socket.canReadLine() && socket.readLine(MAX_LINE) == RAISED_REPLY ? Start::RAISED
                                                                             : Start::NO_ANSWER;
}

// Only this user can reach the socket (its folder and the socket are the user's alone); a line
// that is not the request is ignored, and the connection closed.
void CQtSingleInstance::ServeRequest() {
    while (QLocalSocket* peer = server.nextPendingConnection()) {
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        const auto answer = [peer] {
            if (!peer->canReadLine() && peer->bytesAvailable() < MAX_LINE) {
                return;
            }
            if (peer->readLine(MAX_LINE) == RAISE_REQUEST) {
                RaiseWindows();
                peer->write(RAISED_REPLY);
                peer->flush();
            }
            peer->disconnectFromServer();
        };
        QObject::connect(peer, &QLocalSocket::readyRead, peer, answer);
        answer();
    }
}
