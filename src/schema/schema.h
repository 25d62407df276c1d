// The typed PDF schema: the templates and root classes with every generated class.
#pragma once

#include "schema/classes.h"
#include "schema/context.h"
