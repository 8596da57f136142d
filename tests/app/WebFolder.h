#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A temporary folder served over HTTP on loopback by Python's http.server, started and ended by the test.
class WebFolder {
public:
    WebFolder();
    ~WebFolder();

    QUrl url(const QString& name) const;
    void put(const QString& name, const QByteArray& bytes);

private:
    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};
