// Precompiled for every library: the standard headers most sources use and the base layer's
// most included headers (themselves built on the standard library only).
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/error.h"
#include "base/errorcontext.h"
#include "base/map.h"
#include "base/memory.h"
#include "base/object.h"
#include "base/string.h"
#include "base/text.h"
#include "base/trace.h"
