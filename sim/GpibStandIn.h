#pragma once

// The stand-in for linux-gpib's libgpib.so.0 (libk500gpibsim.so): the library exports the
// ib* and Thread* calls the utility makes, with linux-gpib's signatures, over a simulated
// bus (GpibBus), and the calls below for tests and the demo. They are found with dlsym in
// the handle that loaded the library.
//
// The bus is set up at first use from the environment: K500_GPIBSIM describes it (see
// GpibBus::configure; unset means "15=k500", one K500 calibrator at the utility's default
// address), and K500_GPIBSIM_LOG names a file to which every instrument appends the
// commands it receives.

extern "C" {

// Replaces the bus with the one described; 0, or -1 for a text that cannot be read.
using K500GpibSimConfigure = int (*)(const char* description);
// Device descriptors taken and not given back.
using K500GpibSimOpenHandles = int (*)();
// The commands the instrument at `address` has received, one a line (empty when none is
// there). Valid until the next call.
using K500GpibSimCommands = const char* (*)(int address);
// Sets a fault of the instrument's line by name, as k500sim --fault does; 0 or -1.
using K500GpibSimFault = int (*)(int address, const char* name, const char* value);
// The instrument answers exactly `command` with exactly `reply` from now on; 0 or -1.
using K500GpibSimReply = int (*)(int address, const char* command, const char* reply);
// The next `count` writes to the instrument time out (GpibBus::refuseWrites); 0 or -1.
using K500GpibSimRefuseWrites = int (*)(int address, int count);
// The instrument answers "*IDN?" with `text`; 0 or -1.
using K500GpibSimIdentity = int (*)(int address, const char* text);
}
