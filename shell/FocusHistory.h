#pragma once

class QWidget;

// Remembers how each window of this program became active: from another window of the
// program, or from outside it (another application, or no window at all). A window that
// refreshes itself on activation does so only when the technician comes back to it from
// another of our windows; returning from another application must not, for example, reset a
// date just picked.
//
// Starts listening on first use; the context makes that happen at start-up.
void TrackWindowFocus();

// Whether window's latest activation came from another window of this program. Valid from
// the moment the activation has been handled, until the next one.
bool ActivatedFromOwnWindow(const QWidget* window);
