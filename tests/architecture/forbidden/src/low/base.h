#pragma once
// The edge the rules forbid: low may not reach up into high.
#include "high/top.h"
