// Which frame loop Nalvex::track runs: the one choice that differs between
// the libraries nalvex (NALVEX_FENWIX_FALLBACK 1, the nalvex-hybrid program)
// and nalvex_standalone (0, the nalvex program). Both loops are compiled once,
// in nalvex_core.

#include "nalvex/Nalvex.h"

#ifndef NALVEX_FENWIX_FALLBACK
#error "NALVEX_FENWIX_FALLBACK must be defined (1: nalvex-hybrid, 0: nalvex)"
#endif

void Nalvex::track() { frameLoop<bool(NALVEX_FENWIX_FALLBACK)>(); }
