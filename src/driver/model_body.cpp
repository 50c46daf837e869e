#include "driver/model_body.h"

namespace qelt {

void modelBody(const BodyArgs&) {}

}  // namespace qelt
