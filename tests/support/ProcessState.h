#pragma once

#include <QFile>
#include <QString>

#include <sys/types.h>

// Whether the process `pid` has ended: gone, or a zombie that nobody has reaped yet (an orphan's
// new parent may never reap it).
inline bool processEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray fields = stat.readAll();
    return fields.isEmpty() || fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}
