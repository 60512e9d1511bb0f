#pragma once

class AppContext;
class QWidget;

// "Wipe EEPROM": after two Yes/No confirmations (No the default), erases the calibrator's
// stored settings. The calibrator then stays unresponsive for several minutes. The
// calibration factors are backed up first (BackUpFirst).
void WipeEEPROM(AppContext& context, QWidget* parent);
