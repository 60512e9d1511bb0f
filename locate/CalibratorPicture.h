#pragma once

#include <QPixmap>

// The small picture at the top left of the location window: a calibrator's front panel.
QPixmap CalibratorPicture();
