/*
 * Registers the spline point, its list and the spline as meta classes.
 */
#include "core/utils/spline.h"

namespace Utils {

KW_REGISTER_CLASS(kwSplinePoint, KW_FIELDS_kwSplinePoint)
KW_REGISTER_CLASS(kwSplinePointList, KW_NO_FIELDS, Core::kwHolds<kwSplinePoint>{})
KW_REGISTER_CLASS(kwSpline, KW_FIELDS_kwSpline)

}  // namespace Utils
