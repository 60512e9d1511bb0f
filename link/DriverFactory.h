#pragma once

#include "IDVM.h"

#include <memory>

class LinkContext;

// A new driver for a model text, tested for substrings in this order: "V700" gives
// DVM_V746, "K940" DVM_CAL_K940, "K500" DVM_CAL_K500, anything else DVM_V746.
std::unique_ptr<IDVM> CreateInstrumentDriver(const QString& model, LinkContext& links);
