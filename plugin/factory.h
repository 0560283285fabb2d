// The module's one export.
#pragma once

#include "host/vesk_object.h"

extern "C" {
// 0x201C5: a new policy object with count 1 (null when it cannot be made); 0xFF000001: the process-wide
// bus-handover object, its count unchanged; any other identifier: null. Never throws.
orvel::IVeskObject* ORVEL_CDECL CreateFunPlugin(unsigned int pluginId);
}
