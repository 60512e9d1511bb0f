#include "DriverFactory.h"

#include "DvmDriver.h"

// Picks the driver class from the first model substring, tested in a fixed order. Text matching
// none, empty text included, gets the same driver as the first test.
std::unique_ptr<IDVM> CreateInstrumentDriver(const QString& model, LinkContext& links) {
    if (model.contains(QLatin1String("V700")))
        return std::make_unique<DVM_V746>(links);
    if (model.contains(QLatin1String("K940")))
        return std::make_unique<DVM_CAL_K940>(links);
    if (model.contains(QLatin1String("K500")))
        return std::make_unique<DVM_CAL_K500>(links);
    return std::make_unique<DVM_V746>(links);
}
