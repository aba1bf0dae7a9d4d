#include "script/bcs.h"
