#pragma once

#include "AppContext.h"
#include "CommandRunner.h"
#include "StartOptions.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// Runs a k500setup command line (the program's name left out) in this process against the
// context, as main() runs it without windows, with no terminal and no answers to questions.
// What it writes goes to out and err; the exit code is returned, 2 for a command line that
// cannot be understood.
inline int RunInProcess(AppContext& context, const QStringList& arguments, QString& out,
                        QString& err) {
    StartOptions options;
    if (const std::optional<int> code =
            ParseStartOptions(QStringList{QStringLiteral("k500setup")} + arguments, options))
        return *code;
    out.clear();
    err.clear();
    QTextStream o(&out);
    QTextStream e(&err);
    CommandIo io{o, e, false, 80, [] { return std::optional<QString>(); }};
    const int code = RunCommand(options, context, io);
    o.flush();
    e.flush();
    return code;
}
