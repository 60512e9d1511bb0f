#pragma once

#include <QTextStream>

class AppContext;
class Recorder;

// Puts the service recorder into the context, with where it says a record kept nowhere (and
// what opening the records had to say): the main window's status box, a line each.
void InstallRecorderForWindows(AppContext& context, Recorder& recorder);
// ... or standard error, for a command.
void InstallRecorderForCommand(AppContext& context, Recorder& recorder, QTextStream& err);
// Puts the guard before a store of calibration factors into the context, for the windows and
// the commands alike: the values far beyond their factor's history in the recorder's store.
void InstallStoreGuard(AppContext& context, Recorder& recorder);
