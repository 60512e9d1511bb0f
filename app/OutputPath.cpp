/*
 * Checks, in order, whether the path names something other than a regular file, and then whether
 * its folder exists, is a folder and can be written. It returns the first problem found as text,
 * or an empty string when there is none.
 */
#include "OutputPath.h"

#include <QDir>
#include <QFileInfo>

QString OutputPathProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return QStringLiteral("it is a folder");
        if (!info.isFile())
            return QStringLiteral("it is not a regular file (a pipe or a device)");
    }
    // A relative name such as out.csv is checked against the current folder.
    const QFileInfo folder(info.absolutePath());
    const QString shown = QDir::toNativeSeparators(folder.filePath());
    if (!folder.exists())
        return QStringLiteral("the folder %1 does not exist").arg(shown);
    if (!folder.isDir())
        return QStringLiteral("%1 is not a folder").arg(shown);
    if (!folder.isWritable())
        return QStringLiteral("the folder %1 cannot be written (no permission)").arg(shown);
    return {};
}
