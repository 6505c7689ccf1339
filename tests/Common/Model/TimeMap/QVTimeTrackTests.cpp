#include "TimeMap/TimeMapTestSupport.h"
#include <gtest/gtest.h>
