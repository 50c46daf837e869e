/*
 * Keeps one function-local static, so successive calls share its values.
 */
#include "driver/driver_state.h"

namespace qelt::driver {

DriverState& driverState()
{
    static DriverState state;
    return state;
}

}  // namespace qelt::driver
