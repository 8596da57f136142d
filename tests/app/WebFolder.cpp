/*
 * Serves a temporary folder over loopback HTTP with a Python http.server child process that lives
 * as long as the object; files placed by put are served at url(name).
 */
#include "WebFolder.h"

#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

WebFolder::WebFolder() {
    server_.setProgram("python3");
    // Port 0 lets the system choose a free port, read back from the startup line; -u unbuffers
    // stdout so that line arrives promptly.
    server_.setArguments({"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir_.path()});
    server_.start();
    // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
    static const QRegularExpression served("port (\\d+)");
    QByteArray out;
    waitUntil([&] {
        out += server_.readAllStandardOutput();
        if (const auto match = served.match(QString::fromUtf8(out)); match.hasMatch()) port_ = match.captured(1).toInt();
        // Also stops waiting if the server exits, leaving port_ at 0 for the failure report below.
        return port_ != 0 || server_.state() == QProcess::NotRunning;
    });
    if (port_ == 0) ADD_FAILURE() << "http.server did not start: " << out.constData()
                                   << server_.readAllStandardError().constData();
}

WebFolder::~WebFolder() {
    server_.kill();
    server_.waitForFinished(60000);
}

QUrl WebFolder::url(const QString& name) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(name));
}

void WebFolder::put(const QString& name, const QByteArray& bytes) { writeFile(dir_.path() + "/" + name, bytes); }
