#include "game/k.h"
#include "base/a.h"
