#pragma once

#include "ServiceWindow.h"

// "Adapter Mode Setup": the place for the adapter ranges' settings; it offers only Exit.
class Form_AdapterSetup : public ServiceWindow {
    Q_OBJECT
public:
    explicit Form_AdapterSetup(AppContext& context, QWidget* parent = nullptr);
};
