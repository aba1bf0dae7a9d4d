#include "game/key.h"
