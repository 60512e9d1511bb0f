#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace k500sim {

class CalDataGroup;

// Years of the automatic backups this instrument would have left behind, for a demonstration
// of its factors' drift: one ".cal" file every six months, named as the utility names its
// automatic backups ("<model>-<serial>-<yyyyMMdd-HHmmss>.cal", local time) and laid out as
// its ".cal" files (a line per range 1-149: the range number as its label, " , ", each
// factor followed by a comma, CR LF). The newest holds the instrument's factors as they are;
// going back, each factor of `KnownDrifts()` is its present value less its rate times the
// years, give or take a repeatable two counts; every other factor stays as it is.

struct KnownDrift {
    int range = 0;
    int factor = 0; // factor index, from 0
    double countsPerYear = 0;
};
QList<KnownDrift> KnownDrifts();

constexpr int kBackupsPerYear = 2;
constexpr int kBackupScatterCounts = 2;

// Writes years * kBackupsPerYear + 1 files into `folder` (made when missing), the newest at
// `now`. Returns the paths written, oldest first; empty, with `error` set, when one could
// not be written.
// `identity` is the instrument's "*IDN?" reply, which gives model and serial number.
QStringList WriteBackupHistory(const CalDataGroup& data, const QString& identity,
                               const QString& folder, const QDateTime& now, int years,
                               QString* error);

} // namespace k500sim
