// The clock interface lives with the operations core; the window's features use it as is.
#pragma once

#include "ops/clock.h"
