#include "base/a.h"
#include "dialog/dlg.h"
