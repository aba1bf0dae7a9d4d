#include "install/tp_context.h"

namespace Tp {

State state;

}  // namespace Tp
