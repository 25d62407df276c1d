// Runs up: the low library includes a header of the high one.
#pragma once
#include "high/high.h"
