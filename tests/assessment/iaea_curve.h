#pragma once

#include "assessment/curve_uncertainty.h"

namespace orbela {

// The IAEA 2011 example curve with its covariance, as the manual publishes them.
inline constexpr double kIaeaC = 0.0012803190139270176, kIaeaB = 0.0210387243280200226,
                        kIaeaA = 0.0630325340436019010;
inline const CurveCovariance kIaeaCovariance {2.2222314035235048e-07L,  -9.9490438104176328e-07L,
                                              4.3799444985566825e-07L,  2.6601012699432389e-05L,
                                              -1.5104938204460767e-05L, 1.6059139496172697e-05L};

} // namespace orbela
