// The tone-mapping operators, as the entry point calls them.
#ifndef VORN_SWPROCESS_OPERATORS_H
#define VORN_SWPROCESS_OPERATORS_H

#include "vorn/swprocessalgo.h"

extern "C" {
// GTM selection: checks the planes for both flavours, then runs one of them.
Vorn::SWResult SWProcessApplyGTM(const Vorn::SWProcGTMParams* params);
// LTM pass-through: validates and reports the request, copies the plane.
Vorn::SWResult SWProcessApplyLTM(const Vorn::SWProcLTMParams* params);
}

namespace Vorn {
// Both flavours trust the selection's checks and repeat none of them.
SWResult SWProcessApplyAdaptiveGTM(const SWProcGTMParams* params);
SWResult SWProcessApplyFixedGTM(const SWProcGTMParams* params);
}  // namespace Vorn

#endif  // VORN_SWPROCESS_OPERATORS_H
