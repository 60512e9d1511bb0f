#pragma once

#include <QString>

class SettingsStore;

// What serial port number n means on this workstation.
//
// The key "COM<n>" of the settings store (for example COM3=/dev/ttyUSB1) names the device
// of port n; the value "-" leaves port n without a device. Without such a key a fixed default table
// applies, so that one legacy port or one USB-RS232 adapter is found with no set-up:
//   COM1..COM4   /dev/ttyS0..ttyS3      (on-board and legacy ports)
//   COM5..COM12  /dev/ttyUSB0..ttyUSB7  (USB-RS232 adapters)
//   COM13..COM16 /dev/ttyACM0..ttyACM3  (USB CDC adapters)
// Numbers outside 1..16 without a key name no device.
QString SerialDevicePath(const SettingsStore* settings, int portNumber);

// Whether the settings name a device for port n (not "-", not left to the default table).
bool SerialDeviceNamed(const SettingsStore* settings, int portNumber);

// The default device of port n, ignoring the settings.
QString DefaultSerialDevicePath(int portNumber);
