#pragma once
#include "low/low.h"
class CHigh {};
