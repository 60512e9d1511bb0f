#pragma once

#include "GpibBusHost.h"

class GpibLibrary;

// The options window's work on the bus. Both call the GPIB library directly, and both give
// back every device handle they take, whichever way they end.
//
// The search: addresses 1 to 30, each listener asked for its identity and offered to the
// technician; a message says what is wrong with the board, or what was found when none was
// chosen.
void FindOnGpibBus(GpibLibrary& gpib, const GpibBusHost& host);
// Moves the instrument at `from` to `to` and checks that it answers there; the message to
// show (empty when stopped).
OptionsNotice ChangeGpibAddress(GpibLibrary& gpib, const GpibBusHost& host, short from, short to);
