#include "support/window_test.h"
