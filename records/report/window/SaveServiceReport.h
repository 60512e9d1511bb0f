#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class AppContext;
class QWidget;
class RecordStore;

// "Service Report...", as a window of the records offers it: the save chooser ("Service
// Report", a PDF named after the calibrator), then the report of that calibrator's service
// on `day` (UTC; its most recent day of records when none is given) made from the records
// and written all or nothing, and a message saying where it went or why it did not. A
// chooser cancelled does nothing, and so does one after which `stopped` says true (the window
// closed while the chooser was up). Returns the path written, empty when nothing was.
QString SaveServiceReport(AppContext& context, QWidget* parent, const RecordStore& store,
                          const QString& serial, std::optional<QDate> day = std::nullopt,
                          const std::function<bool()>& stopped = {});
