#pragma once

#include <QString>

// Why a command's output file cannot be written at `path`, found before anything is sent, so
// that 149 ranges are not read for nothing: the path is a folder, a pipe or a device, or its
// folder is missing or cannot be written (a file is replaced through a temporary file beside
// it). Empty when it can be written.
QString OutputPathProblem(const QString& path);
