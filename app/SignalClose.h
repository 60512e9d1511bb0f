#pragma once

class QWidget;

// SIGTERM and SIGINT close window as its close box would, so that the program shuts down
// the same way: whatever exchange was running is abandoned, the port is let go.
void CloseOnTerminationSignals(QWidget* window);
